/*
 * Turns script text, or steps built in code, into a queue of Step values and answers a forms
 * driver's requests from the front of that queue. ParseScript and AddScript split the text into
 * lines and tokenize each with the ScriptSyntax helpers; ParseLine then builds one step per
 * non-empty line and tags it with its line number, and the steps:: builders make the same steps
 * without text. During a run, NextAction, AnswerBox and AnswerPrompt take the front step only when
 * its kind and target fit what is waiting; otherwise they call Fail, which records the message,
 * writes it to the transcript and calls the failure callback. Once failures_ is non-empty, every
 * later request is met by abandoning the form, backing out of the box or cancelling the prompt.
 * Finish turns any non-optional steps left over into a failure.
 */
#include "platform/forms/ScriptedUser.h"

#include "platform/automation/Error.h"
#include "platform/forms/Form.h"
#include "platform/forms/ScriptSyntax.h"

namespace platform::forms {

using platform::automation::Err;

namespace {

std::string Where(const Step& step) {
    return step.line > 0 ? " (script line " + std::to_string(step.line) + ")" : "";
}

std::string Named(const Step& step) {
    return "`" + step.Describe() + "`" + Where(step);
}

// A Yes/No box titled "T" asking "Proceed?" gives "\"T\" \"Proceed?\" [Yes/No]", with answer names
// joined by "/".
std::string BoxText(const MsgBoxSpec& box) {
    std::string answers;
    for (int32_t answer : box.Answers())
        answers += (answers.empty() ? "" : "/") + AnswerName(answer);
    return Quote(box.title) + " " + Quote(box.prompt) + " [" + answers + "]";
}

// Splits at the first dot: "frmA.cmdOK" gives form "frmA" and control "cmdOK". With no dot,
// substr(0, npos) keeps the whole target as the form and the control stays empty; unlike
// ParseLine, empty parts are not rejected here.
Step Act(std::string_view target, UserAction::Kind kind) {
    Step step;
    size_t dot = target.find('.');
    step.form = std::string(target.substr(0, dot));
    step.action.kind = kind;
    if (dot != std::string_view::npos) step.action.control = std::string(target.substr(dot + 1));
    return step;
}

} // namespace

// Act steps are rewritten with control "FORM.CONTROL" so that UserAction::Describe puts the form
// where script syntax expects it; close has no control and is written directly. Box steps write
// "maybe " for optional ones, then the answer, then the quoted text after " contains " when
// partial. Text steps write "saveas" only when the expected prompt is SaveAsPrompt, and "cancel"
// for a nullopt reply. The output parses back to the same step, as the tests check.
std::string Step::Describe() const {
    switch (kind) {
    case Kind::Act: {
        if (action.kind == UserAction::Kind::Close) return "close " + form;
        UserAction named = action;
        named.control = form + "." + action.control;
        return named.Describe();
    }
    case Kind::Box:
        return std::string(optional ? "maybe " : "") + "box " + AnswerName(answer) +
               (shown ? (partial ? " contains " : " ") + Quote(*shown) : "");
    case Kind::Text:
        return (shown && *shown == SaveAsPrompt ? "saveas " : "text ") + (reply ? Quote(*reply) : "cancel");
    }
    // Reached only for a kind value outside the enum.
    return "";
}

namespace steps {
Step Type(std::string_view target, std::string text) {
    Step step = Act(target, UserAction::Kind::Type);
    step.action.text = std::move(text);
    return step;
}
Step Append(std::string_view target, std::string text) {
    Step step = Act(target, UserAction::Kind::Append);
    step.action.text = std::move(text);
    return step;
}
Step Pick(std::string_view target, std::string entry) {
    Step step = Act(target, UserAction::Kind::Pick);
    step.action.text = std::move(entry);
    return step;
}
Step Pick(std::string_view target, int index) {
    Step step = Act(target, UserAction::Kind::Pick);
    step.action.index = index;
    return step;
}
Step Tick(std::string_view target) {
    return Act(target, UserAction::Kind::Tick);
}
Step Untick(std::string_view target) {
    return Act(target, UserAction::Kind::Untick);
}
Step Choose(std::string_view target) {
    return Act(target, UserAction::Kind::Choose);
}
Step Click(std::string_view target) {
    return Act(target, UserAction::Kind::Click);
}
Step DblClick(std::string_view target) {
    return Act(target, UserAction::Kind::DblClick);
}
Step PickTab(std::string_view target, std::string caption) {
    Step step = Act(target, UserAction::Kind::Tab);
    step.action.text = std::move(caption);
    return step;
}
Step PickTab(std::string_view target, int index) {
    Step step = Act(target, UserAction::Kind::Tab);
    step.action.index = index;
    return step;
}
Step PickNode(std::string_view target, std::string key) {
    Step step = Act(target, UserAction::Kind::Node);
    step.action.text = std::move(key);
    return step;
}
Step PressKey(std::string_view target, int16_t keyAscii) {
    Step step = Act(target, UserAction::Kind::Key);
    step.action.keyAscii = keyAscii;
    // keyCode takes the upper-case code for lower-case letters, 32 apart in ASCII: 'a' (97) gives
    // 65 ('A'). Any other value, e.g. 8, keeps the same code.
    step.action.keyCode = keyAscii >= 'a' && keyAscii <= 'z' ? static_cast<int16_t>(keyAscii - 32) : keyAscii;
    return step;
}
Step Focus(std::string_view target) {
    return Act(target, UserAction::Kind::Focus);
}
// Takes a bare form name rather than FORM.CONTROL, so it sets the form directly instead of going
// through Act.
Step CloseForm(std::string form) {
    Step step;
    step.form = std::move(form);
    step.action.kind = UserAction::Kind::Close;
    return step;
}
// Leaves shown empty, so the step fits a box with any text as long as the answer is one of its
// buttons.
Step Answer(int32_t answer) {
    Step step;
    step.kind = Step::Kind::Box;
    step.answer = answer;
    return step;
}
Step Answer(int32_t answer, std::string text) {
    Step step = Answer(answer);
    step.shown = std::move(text);
    return step;
}
Step AnswerContaining(int32_t answer, std::string part) {
    Step step = Answer(answer, std::move(part));
    step.partial = true;
    return step;
}
// Leaves shown empty, so the reply is given to whatever prompt comes.
Step Reply(std::string text) {
    Step step;
    step.kind = Step::Kind::Text;
    step.reply = std::move(text);
    return step;
}
// reply stays nullopt, which AnswerPrompt hands back as a cancelled prompt.
Step CancelReply() {
    Step step;
    step.kind = Step::Kind::Text;
    return step;
}
// Setting shown to SaveAsPrompt makes the step fit only that prompt and makes Describe write
// "saveas".
Step SaveAs(std::string path) {
    Step step = Reply(std::move(path));
    step.shown = std::string(SaveAsPrompt);
    return step;
}
Step CancelSaveAs() {
    Step step = CancelReply();
    step.shown = std::string(SaveAsPrompt);
    return step;
}
} // namespace steps

namespace {

// One script line to a step; false with the reason.
bool ParseLine(const std::vector<detail::Token>& tokens, Step& step, std::string& error) {
    // The caller passes at least one token: ParseInto only calls with non-empty tokens, and the
    // maybe branch recurses with two or more. The verb is lowered, so "Click" and "click" are the
    // same step.
    std::string verb = detail::Lower(tokens[0].text);
    if (tokens[0].quoted) {
        error = "a step starts with its verb";
        return false;
    }
    // The target must be a bare word. For close it is the whole form name; for other verbs it
    // needs a dot with text on both sides: "frmA.cmdOK" passes, while "cmdOK", ".cmdOK" and
    // "frmA." fail. The words after the target go to ParseAction, which checks them per verb.
    if (detail::IsActionVerb(verb)) {
        if (tokens.size() < 2 || tokens[1].quoted) {
            error = verb + " needs " + (verb == "close" ? "FORM" : "FORM.CONTROL");
            return false;
        }
        const std::string& target = tokens[1].text;
        size_t dot = target.find('.');
        std::string control;
        if (verb == "close") {
            step.form = target;
        } else if (dot == std::string::npos || dot == 0 || dot + 1 == target.size()) {
            error = verb + " needs FORM.CONTROL, not " + target;
            return false;
        } else {
            step.form = target.substr(0, dot);
            control = target.substr(dot + 1);
        }
        std::vector<detail::Token> args(tokens.begin() + 2, tokens.end());
        step.kind = Step::Kind::Act;
        return detail::ParseAction(verb, control, args, step.action, error);
    }
    // The maybe check rejects anything but box before recursing, so "maybe click ..." fails here.
    // "maybe box" reaches the box branch and fails with that branch's message. optional is set
    // only after the box step parses.
    if (verb == "maybe") {
        if (tokens.size() < 2 || tokens[1].quoted || detail::Lower(tokens[1].text) != "box") {
            error = "maybe takes a box step";
            return false;
        }
        if (!ParseLine(std::vector<detail::Token>(tokens.begin() + 1, tokens.end()), step, error))
            return false;
        step.optional = true;
        return true;
    }
    if (verb == "box") {
        step.kind = Step::Kind::Box;
        // A missing, quoted or unknown answer word leaves 0, which the next line rejects; "box
        // Maybe" fails this way.
        step.answer = tokens.size() >= 2 && !tokens[1].quoted ? AnswerFromName(tokens[1].text) : 0;
        if (step.answer == 0) {
            error = "box needs an answer: OK, Cancel, Yes, No, Abort, Retry or Ignore";
            return false;
        }
        // Three shapes are accepted: the answer alone; the answer plus one quoted text; or the
        // answer, a bare "contains" in any case, and a part. Any other count fails, e.g. two
        // quoted texts.
        if (tokens.size() == 2) return true;
        if (tokens.size() == 3 && tokens[2].quoted) {
            step.shown = tokens[2].text;
            return true;
        }
        if (tokens.size() == 4 && !tokens[2].quoted && detail::Lower(tokens[2].text) == "contains") {
            step.shown = tokens[3].text;
            step.partial = true;
            return true;
        }
        error = "box takes an answer, then \"text\" or contains \"part\"";
        return false;
    }
    if (verb == "text" || verb == "saveas") {
        step.kind = Step::Kind::Text;
        if (verb == "saveas") step.shown = std::string(SaveAsPrompt);
        if (tokens.size() != 2) {
            error = verb + " takes one word: the reply, or cancel";
            return false;
        }
        // Only a bare "cancel" in any case cancels; a quoted "cancel" is a literal reply.
        if (tokens[1].quoted || detail::Lower(tokens[1].text) != "cancel") step.reply = tokens[1].text;
        return true;
    }
    error = "unknown step " + tokens[0].text;
    return false;
}

// The steps of a script text; false with "line N: reason" at the first bad line.
bool ParseInto(std::string_view text, std::vector<Step>& out, std::string& error) {
    // number counts every line, blank and comment lines included, so messages match the file. The
    // loop runs while start <= size, so text ending in '\n' yields a final empty line, which gives
    // no tokens and no step. On a bad line, out may already hold earlier steps, so callers pass a
    // fresh vector.
    int number = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string_view line =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Drops the '\r' of CRLF line ends so it does not reach the tokenizer.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++number;
        std::vector<detail::Token> tokens;
        Step step;
        // Tokenize reports its own errors, such as an unclosed quote or an unknown escape, and
        // both kinds of error get the same "line N: " prefix.
        if (!detail::Tokenize(line, tokens, error) || (!tokens.empty() && !ParseLine(tokens, step, error))) {
            error = "line " + std::to_string(number) + ": " + error;
            return false;
        }
        if (!tokens.empty()) {
            step.line = number;
            out.push_back(std::move(step));
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return true;
}

} // namespace

// On a bad line the partly filled out vector is discarded: the error goes to Err() and an empty
// vector is returned.
std::vector<Step> ParseScript(std::string_view text) {
    std::vector<Step> out;
    std::string error;
    if (ParseInto(text, out, error)) return out;
    Err().Raise(errors::InvalidProcedureCall, "ScriptedUser", error);
    return {};
}

ScriptedUser::ScriptedUser(std::vector<Step> steps) : steps_(steps.begin(), steps.end()) {}

// Steps left over when the user goes away still reach the failure callback, as the test with only
// a box step shows.
ScriptedUser::~ScriptedUser() {
    if (!finished_) Finish();
}

// Parsing into a local vector means a bad line adds nothing; good steps go after the ones already
// queued.
bool ScriptedUser::AddScript(std::string_view text) {
    std::vector<Step> parsed;
    std::string error;
    if (!ParseInto(text, parsed, error)) {
        Err().Raise(errors::InvalidProcedureCall, "ScriptedUser", error);
        return false;
    }
    for (Step& step : parsed)
        steps_.push_back(std::move(step));
    return true;
}

// Fail does not unwind anything itself. Setting Failed() is what stops the run, since each entry
// point checks it first.
void ScriptedUser::Fail(std::string message) {
    failures_.push_back(message);
    transcript().Add("! script failure: " + message);
    if (onFailure_) onFailure_(message);
}

std::string ScriptedUser::Next() const {
    return steps_.empty() ? "nothing more" : Named(steps_.front());
}

// A second call only reports the result. Left-over steps count as a failure only when nothing
// failed before, so each run reports one failure. For example, two steps left give "2 step(s) left
// over: `click frmStrict.cmdClose`, `box OK`".
bool ScriptedUser::Finish() {
    if (finished_) return !Failed();
    finished_ = true;
    // A box that may come and did not is no step left over.
    std::erase_if(steps_, [](const Step& step) { return step.optional; });
    if (!Failed() && !steps_.empty()) {
        std::string left;
        for (const Step& step : steps_)
            left += (left.empty() ? "" : ", ") + Named(step);
        Fail(std::to_string(steps_.size()) + " step(s) left over: " + left);
    }
    return !Failed();
}

// The checks run in this order: already failed, then optional box steps dropped because a form
// came instead, then no steps left, then a front step that is not an action, then a different form
// name (compared case-exactly). Each failing check abandons the form.
UserAction ScriptedUser::NextAction(Form& form) {
    UserAction abandon;
    abandon.kind = UserAction::Kind::Abandon;
    if (Failed()) return abandon;
    PassOverOptional();
    if (steps_.empty()) {
        Fail(form.Name() + " " + Quote(form.Caption) +
             " waits for the user, but the script has no steps left");
        return abandon;
    }
    const Step& next = steps_.front();
    if (next.kind != Step::Kind::Act) {
        Fail(form.Name() + " " + Quote(form.Caption) + " waits for the user, but the script expects " +
             Next());
        return abandon;
    }
    if (next.form != form.Name()) {
        Fail("the script expects " + Next() + ", but " + form.Name() + " " + Quote(form.Caption) +
             " waits for the user");
        return abandon;
    }
    // The step is copied before pop_front, since next refers to the element being popped; Refused
    // later names it from current_.
    current_ = next;
    steps_.pop_front();
    return current_->action;
}

void ScriptedUser::Refused(Form&, const UserAction&, const std::string& reason) {
    // current_ is never cleared, so it names the last action handed out.
    Fail((current_ ? Named(*current_) : std::string("the action")) + ": " + reason);
}

void ScriptedUser::PassOverOptional() {
    while (!steps_.empty() && steps_.front().optional)
        steps_.pop_front();
}

// Each leading optional step is popped whether or not it fits, so a maybe box answers at most one
// box. It fits when its text matches (exactly, as a part, or with no text given) and its answer is
// one of the box's buttons. Example: "maybe box Yes contains \"yours?\"" meets an OK-only "It is
// done.", is dropped, and the strict step after it answers.
int32_t ScriptedUser::AnswerBox(const MsgBoxSpec& box) {
    if (Failed()) return box.BackOutAnswer();
    // A box that may come: answered where it is this one, else passed over.
    while (!steps_.empty() && steps_.front().optional) {
        const Step& maybe = steps_.front();
        bool matches = !maybe.shown || (maybe.partial ? box.prompt.find(*maybe.shown) != std::string::npos
                                                      : box.prompt == *maybe.shown);
        bool offered = false;
        for (int32_t answer : box.Answers())
            offered = offered || answer == maybe.answer;
        // The answer is copied before the pop, since maybe refers to the front element.
        const int32_t answer = maybe.answer;
        steps_.pop_front();
        if (matches && offered) return answer;
    }
    if (steps_.empty() || steps_.front().kind != Step::Kind::Box) {
        Fail("unexpected message box " + BoxText(box) + "; the script expects " + Next());
        return box.BackOutAnswer();
    }
    const Step& step = steps_.front();
    // Only the prompt is compared; the title is not checked.
    if (step.shown) {
        bool matches =
            step.partial ? box.prompt.find(*step.shown) != std::string::npos : box.prompt == *step.shown;
        if (!matches) {
            Fail(Named(step) + ": the message box shows " + BoxText(box));
            return box.BackOutAnswer();
        }
    }
    bool offered = false;
    for (int32_t answer : box.Answers())
        offered = offered || answer == step.answer;
    if (!offered) {
        Fail(Named(step) + ": " + AnswerName(step.answer) + " is not a button of the message box " +
             BoxText(box));
        return box.BackOutAnswer();
    }
    int32_t answer = step.answer;
    steps_.pop_front();
    return answer;
}

// The title is ignored. A step without shown accepts any prompt, while a saveas step needs exactly
// SaveAsPrompt. Both a cancel step and a failure return nullopt.
std::optional<std::string> ScriptedUser::AnswerPrompt(const std::string& prompt, const std::string&) {
    if (Failed()) return std::nullopt;
    PassOverOptional();
    if (steps_.empty() || steps_.front().kind != Step::Kind::Text) {
        Fail("unexpected prompt " + Quote(prompt) + "; the script expects " + Next());
        return std::nullopt;
    }
    const Step& step = steps_.front();
    if (step.shown && *step.shown != prompt) {
        Fail(Named(step) + ": the prompt is " + Quote(prompt));
        return std::nullopt;
    }
    std::optional<std::string> reply = step.reply;
    steps_.pop_front();
    return reply;
}

} // namespace platform::forms
