// KaDialogs: raise helpers and the desktop-less dialogs (see KaDialogs.h).
#include "base/KaDialogs.h"

#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/LogSink.h"
#include "platform/core/Text.h"

using platform::MsgDlgBtn;
using platform::MsgDlgType;

void RaiseError(const std::string& message) { throw platform::Exception(message); }

// The text is formatted before the throw, so an exception raised by Format itself reaches the
// caller in place of this one.
void RaiseErrorFmt(std::string_view format, std::initializer_list<platform::Variant> args) {
    throw platform::Exception(platform::Format(format, args));
}

// The field takes no part in the result: the exception carries the message alone, so a caller that
// wants the field named must put its name in the text.
void RaiseFieldError(platform::Field* /*field*/, const std::string& message) {
    // A desktop would focus the field's control here; a server has none to focus.
    throw platform::Exception(message);
}

void RaiseFieldErrorFmt(platform::Field* field, std::string_view format,
                        std::initializer_list<platform::Variant> args) {
    RaiseFieldError(field, platform::Format(format, args));
}

// Takes one leading prefix off and rethrows the rest: "Remote error: Saldo" becomes "Saldo", while
// a message that passed through two servers keeps its second prefix.
void RaiseRemoteError(const std::string& message) {
    // "Remote error: " is 14 characters: what follows is the inner server's own text.
    if (platform::CharSubstr(message, 0, 6) == "Remote")
        throw platform::Exception(platform::CharSubstr(message, 14));
    throw platform::Exception(message);
}

// Unlike the raise helpers this returns, so the caller carries on after the warning.
void WarningBox(const std::string& message) { platform::LogLine("Aviso: " + message); }

namespace {

std::string KindPrefix(MsgDlgType type) {
    switch (type) {
        case MsgDlgType::Warning: return "Aviso: ";
        case MsgDlgType::Error: return "Erro: ";
        case MsgDlgType::Information: return "Informação: ";
        case MsgDlgType::Confirmation: return "Confirmação: ";
        case MsgDlgType::Custom: break;
    }
    // Custom lands here: its message is logged with no prefix.
    return "";
}

int ResultOf(MsgDlgBtn button) {
    switch (button) {
        case MsgDlgBtn::Yes: return platform::mrYes;
        case MsgDlgBtn::No: return platform::mrNo;
        case MsgDlgBtn::OK: return platform::mrOk;
        case MsgDlgBtn::Cancel: return platform::mrCancel;
        case MsgDlgBtn::Abort: return platform::mrAbort;
        case MsgDlgBtn::Retry: return platform::mrRetry;
        case MsgDlgBtn::Ignore: return platform::mrIgnore;
        case MsgDlgBtn::All: return platform::mrAll;
        case MsgDlgBtn::NoToAll: return platform::mrNoToAll;
        case MsgDlgBtn::YesToAll: return platform::mrYesToAll;
        // Help stands for no answer, so it shares the result of a value outside the list.
        case MsgDlgBtn::Help: return platform::mrNone;
        case MsgDlgBtn::Close: return platform::mrClose;
    }
    return platform::mrNone;
}

}  // namespace

// Logs the message, then answers at once in place of a user. OK wins over Yes, and Yes over the
// rest: {Yes, No, Cancel} gives mrYes.
int TKaTimerMsgDlg::Execute() {
    platform::LogLine(KindPrefix(DlgType) + Msg);
    // Must precede the last return, which dereferences begin() and needs at least one button.
    if (Buttons.empty()) return platform::mrCancel;
    if (Buttons.count(MsgDlgBtn::OK)) return platform::mrOk;
    if (Buttons.count(MsgDlgBtn::Yes)) return platform::mrYes;
    // With neither OK nor Yes, the set's own iteration order picks the answer.
    return ResultOf(*Buttons.begin());
}

int TKaTimerMsgDlg::ClassExecute(const std::string& msg, MsgDlgType dlgType,
                                 const platform::MsgDlgButtons& buttons, int32_t helpCtx,
                                 uint32_t interval) {
    TKaTimerMsgDlg dlg;
    dlg.Msg = msg;
    dlg.DlgType = dlgType;
    dlg.Buttons = buttons;
    dlg.HelpCtx = helpCtx;
    dlg.Interval = interval;
    return dlg.Execute();
}
