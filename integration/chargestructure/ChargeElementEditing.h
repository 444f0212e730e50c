#pragma once
// The procedures behind the charge-element dialog, on the element's task that the insert and modify
// commands gave the dialog (for a new element, a placeholder task they inserted); the overloads without
// a task take the task of the active cell: checking the entered values against the rules between charge-element types, moving a
// stand-alone milestone to the top of the plan, and writing the entered values into the task.
#include <string>
#include <vector>

#include "platform/msproject/Task.h"

namespace Grantry {

inline constexpr char kStandAloneMilestoneName[] = "Stand Alone Milestone";

// True when the values may be stored; otherwise one warning for the first rule broken. `mode` is the
// dialog's Tag: for "ModifyChargeElement" the task's children must suit the entered type too. The
// description takes no part.
bool ValidateChargeElement(const std::string& standardChargeElement, const std::string& typeName,
                           const std::string& code, const std::string& description, bool& standAlone,
                           const std::string& mode, const platform::msproject::Task& task);
bool ValidateChargeElement(const std::string& standardChargeElement, const std::string& typeName,
                           const std::string& code, const std::string& description, bool& standAlone,
                           const std::string& mode);

// For a stand-alone milestone: the element's task goes to row 1 of the plan, at level 1 (a new one as
// a fresh task there, its placeholder deleted; an existing one cut and pasted). `task` becomes the
// task that stands for the element afterwards.
void ModifyChargeElementTask(const std::string& mode, platform::msproject::Task& task);

// The elements right below `task`: its outline children that are elements, and the nearest elements
// below its children that are not (budget lines, the planner's own summary tasks), in outline order.
std::vector<platform::msproject::Task> ChildElements(const platform::msproject::Task& task);

// The element above `task`: the nearest outline parent that is an element, passing the planner's own
// tasks; without one, its outline parent (at level 1, the project summary task).
platform::msproject::Task ParentElement(const platform::msproject::Task& task);

// The parent code that an element entered below an element still waiting for its code (derived from the
// standard element `standardReference`) carries until the ERP's code for its parent comes back.
std::string DerivedParentCode(const std::string& standardReference);

// The ERP's code has come back for `task`, an element derived from a standard one: the elements below
// it (ChildElements, its milestones among them) that still carry the derived parent code take the new
// one, so that the next send files them under it.
void CarryGeneratedParentCode(const platform::msproject::Task& task, const std::string& code);

// Writes the entered values into the task of the active cell and schedules it: a milestone beside its
// parent is linked to the parent's finish, a stand-alone one (or any, when milestones are subtasks)
// is only made a milestone. A task at level 1 that is no milestone becomes the plan's top element.
void InsertChargeElementTask(const std::string& description, const std::string& code,
                             const std::string& standardChargeElement, const std::string& typeName,
                             const std::string& parentCode, bool standAlone, const std::string& obsCode,
                             platform::msproject::Task task);
void InsertChargeElementTask(const std::string& description, const std::string& code,
                             const std::string& standardChargeElement, const std::string& typeName,
                             const std::string& parentCode, bool standAlone, const std::string& obsCode);

} // namespace Grantry
