// KaDialogs: the raise helpers through which server modules report errors to the
// operator, and the two dialogs of the base library. The message a caller sees is exactly
// the text handed in (RaiseRemoteError drops the remote-call layer's prefix first). The
// server has no desktop: WarningBox and TKaTimerMsgDlg write their message to the service
// log and answer as an operator who pressed the dialog's default button.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>

#include "platform/core/Variant.h"

namespace platform {

class Field;  // a dataset field (platform/db)

// The platform's message-dialog kinds, buttons and modal results.
enum class MsgDlgType { Warning, Error, Information, Confirmation, Custom };
enum class MsgDlgBtn { Yes, No, OK, Cancel, Abort, Retry, Ignore, All, NoToAll, YesToAll, Help, Close };
using MsgDlgButtons = std::set<MsgDlgBtn>;

enum ModalResult : int {
    mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6,
    mrNo = 7, mrClose = 8, mrHelp = 9, mrAll = 12, mrNoToAll = 13, mrYesToAll = 14,
};

}  // namespace platform

// Raise platform::Exception (class "Exception") with the text as given. Never return.
[[noreturn]] void RaiseError(const std::string& message);
// Formats with platform::Format (decimal comma etc.); a bad format raises the format error.
[[noreturn]] void RaiseErrorFmt(std::string_view format,
                                std::initializer_list<platform::Variant> args);
// The field, when given, would get the focus on a desktop; a server has no control to
// focus, so the field is left untouched and the text raised.
[[noreturn]] void RaiseFieldError(platform::Field* field, const std::string& message);
[[noreturn]] void RaiseFieldErrorFmt(platform::Field* field, std::string_view format,
                                     std::initializer_list<platform::Variant> args);
// A text beginning with "Remote" (case-sensitive) loses its first 14 characters, the
// "Remote error: " of a nested server call; any other text is raised unchanged.
[[noreturn]] void RaiseRemoteError(const std::string& message);

// Logs "Aviso: " + the text and returns, as an operator who pressed OK.
void WarningBox(const std::string& message);

// A message dialog that would close itself after Interval milliseconds. Execute logs the
// message with its kind and returns the modal result of the default button (OK when
// offered, else Yes, else the first button; mrCancel without buttons).
class TKaTimerMsgDlg {
public:
    std::string Msg;
    platform::MsgDlgType DlgType = platform::MsgDlgType::Information;
    platform::MsgDlgButtons Buttons{platform::MsgDlgBtn::OK};
    int32_t HelpCtx = 0;      // kept, never used
    uint32_t Interval = 5000; // ms; no dialog waits on a server

    int Execute();
    static int ClassExecute(const std::string& msg, platform::MsgDlgType dlgType,
                            const platform::MsgDlgButtons& buttons, int32_t helpCtx,
                            uint32_t interval);
};
