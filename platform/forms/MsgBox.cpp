/*
 * Puts message boxes and text prompts to the current user driver and records both. MsgBox escapes
 * control characters in the prompt, checks the button and icon bits and records the box. It then
 * asks the driver, replaces an answer the box cannot give by its default button, and records the
 * answer in the driver's transcript and the log. AskText passes its prompt on as it is and records
 * the reply or a cancel. An empty title falls back to the program title that SetProgramTitle
 * stores once for the process.
 */
#include "platform/forms/MsgBox.h"

#include <cctype>

#include "platform/automation/Error.h"
#include "platform/forms/Recording.h"
#include "platform/forms/UserDriver.h"
#include "platform/os/Windows1252.h"

namespace platform::forms {

using platform::automation::Err;
namespace os = platform::os;

namespace {

std::string& TitleStore() {
    // Function-local static, created on first use and shared by every caller.
    static std::string title;
    return title;
}

const std::vector<int32_t>& AnswersOf(int32_t buttons) {
    static const std::vector<int32_t> table[] = {
        {vbOK},        {vbOK, vbCancel},    {vbAbort, vbRetry, vbIgnore}, {vbYes, vbNo, vbCancel},
        {vbYes, vbNo}, {vbRetry, vbCancel},
    };
    static const std::vector<int32_t> none;
    // The button value indexes the table directly; anything outside 0..vbRetryCancel gets the
    // empty list, which MsgBox rejects.
    return buttons >= 0 && buttons <= vbRetryCancel ? table[buttons] : none;
}

std::string BoxLine(const MsgBoxSpec& box) {
    std::string line = "box " + Quote(box.title) + " " + ButtonsName(box.Buttons());
    if (box.Icon() != 0) line += " " + IconName(box.Icon());
    // The default button appears only when it is past the first, e.g. " default2".
    if (box.DefaultButton() > 1) line += " default" + std::to_string(box.DefaultButton());
    if (box.Foreground()) line += " foreground";
    return line + ": " + Quote(box.prompt);
}

} // namespace

std::vector<int32_t> MsgBoxSpec::Answers() const {
    return AnswersOf(Buttons());
}

int32_t MsgBoxSpec::DefaultAnswer() const {
    const auto& answers = AnswersOf(Buttons());
    if (answers.empty()) return 0;
    // DefaultButton is 1-based; 0 wraps to a huge position and, like any other out-of-range one,
    // falls back to the first answer, so YesNo with default 3 gives Yes.
    size_t position = static_cast<size_t>(DefaultButton() - 1);
    return position < answers.size() ? answers[position] : answers.front();
}

int32_t MsgBoxSpec::BackOutAnswer() const {
    const auto& answers = AnswersOf(Buttons());
    // Cancel is preferred, then No, else the last button: AbortRetryIgnore gives Ignore and OKOnly
    // gives OK.
    for (int32_t preferred : {vbCancel, vbNo})
        for (int32_t answer : answers)
            if (answer == preferred) return answer;
    return answers.empty() ? 0 : answers.back();
}

int32_t MsgBox(std::string_view prompt, int32_t buttons, std::string_view title) {
    // A control character in the text (from a description, a name, an answer of the ERP) is shown escaped,
    // as the log shows it: it neither breaks the box's lines nor reaches the terminal as a command.
    MsgBoxSpec box{os::EscapeControlCharacters(prompt, true), title.empty() ? ProgramTitle() : std::string(title),
                   buttons};
    // Unknown button sets and icon bits above vbInformation raise an invalid call before anything
    // is recorded.
    if (box.Answers().empty() || (buttons & 0x70) > vbInformation) {
        Err().Raise(errors::InvalidProcedureCall);
        return 0;
    }
    // The box is logged before the driver is asked, so the log shows it even when there is no
    // user.
    detail::Record(TranscriptKind::Box, BoxLine(box));
    UserDriver* user = CurrentUser();
    if (!user) {
        Err().Raise(errors::NoUser, "", "There is no user to answer the message box " + Quote(box.prompt));
        return 0;
    }
    int32_t answer = user->AnswerBox(box);
    bool valid = false;
    for (int32_t candidate : box.Answers())
        valid = valid || candidate == answer;
    // A driver that answers with a button the box does not have gets the default button.
    if (!valid) answer = box.DefaultAnswer();
    user->transcript().AddBox(box, answer);
    detail::Record(TranscriptKind::Box, "-> " + AnswerName(answer));
    return answer;
}

std::optional<std::string> AskText(std::string_view prompt, std::string_view title) {
    std::string shownTitle = title.empty() ? ProgramTitle() : std::string(title);
    UserDriver* user = CurrentUser();
    if (!user) {
        Err().Raise(errors::NoUser, "", "There is no user to answer the prompt " + Quote(prompt));
        return std::nullopt;
    }
    std::optional<std::string> answer = user->AnswerPrompt(std::string(prompt), shownTitle);
    std::string line = "ask " + Quote(prompt);
    // The title is logged only when the caller passed one, not when the program title was used
    // instead.
    if (!title.empty()) line += " " + Quote(title);
    detail::Record(TranscriptKind::Prompt, line + " -> " + (answer ? Quote(*answer) : std::string("cancel")));
    return answer;
}

std::string SetProgramTitle(std::string title) {
    // Returns the previous title so that a caller can restore it.
    std::string previous = std::move(TitleStore());
    TitleStore() = std::move(title);
    return previous;
}

const std::string& ProgramTitle() {
    return TitleStore();
}

std::string AnswerName(int32_t answer) {
    switch (answer) {
    case vbOK: return "OK";
    case vbCancel: return "Cancel";
    case vbAbort: return "Abort";
    case vbRetry: return "Retry";
    case vbIgnore: return "Ignore";
    case vbYes: return "Yes";
    case vbNo: return "No";
    // Values the switch does not list print as their number.
    default: return std::to_string(answer);
    }
}

int32_t AnswerFromName(std::string_view name) {
    for (int32_t answer : {vbOK, vbCancel, vbAbort, vbRetry, vbIgnore, vbYes, vbNo}) {
        std::string known = AnswerName(answer);
        // Matches the names from AnswerName exactly but without regard to case; an unknown name
        // gives 0.
        if (known.size() != name.size()) continue;
        bool same = true;
        for (size_t i = 0; i < name.size(); ++i)
            same = same && std::tolower(static_cast<unsigned char>(name[i])) ==
                               std::tolower(static_cast<unsigned char>(known[i]));
        if (same) return answer;
    }
    return 0;
}

std::string IconName(int32_t icon) {
    switch (icon & 0x70) {
    case vbCritical: return "Critical";
    case vbQuestion: return "Question";
    case vbExclamation: return "Exclamation";
    case vbInformation: return "Information";
    default: return "";
    }
}

std::string ButtonsName(int32_t buttons) {
    switch (buttons & 7) {
    case vbOKOnly: return "OKOnly";
    case vbOKCancel: return "OKCancel";
    case vbAbortRetryIgnore: return "AbortRetryIgnore";
    case vbYesNoCancel: return "YesNoCancel";
    case vbYesNo: return "YesNo";
    case vbRetryCancel: return "RetryCancel";
    // Button values the switch does not list print as their number.
    default: return std::to_string(buttons & 7);
    }
}

} // namespace platform::forms
