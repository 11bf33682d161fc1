// Tests of the raise helpers (the operator sees exactly the text given, the remote-call
// prefix cut by characters) and of the desktop-less dialogs (logged, default answer).
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <vector>

#include "base/KaDialogs.h"
#include "platform/core/Exception.h"
#include "platform/core/LogSink.h"

using platform::MsgDlgBtn;
using platform::MsgDlgType;

namespace {

// The message and class name an action raised; fails the test when it raises nothing.
std::pair<std::string, std::string> Raised(const std::function<void()>& action) {
    // Only platform::Exception is caught here. An exception of another type passes through, and
    // gtest reports it as a failure of the running test.
    try {
        action();
    } catch (const platform::Exception& e) {
        // Both texts go into the returned pair as std::string values, so they stay valid after the
        // caught exception is destroyed.
        return {e.Message(), e.ClassName()};
    }
    // FAIL() would not compile here, because it returns without a value and this function returns
    // a pair. ADD_FAILURE records the failure and lets the empty pair go back to the caller, whose
    // comparisons then run as usual.
    ADD_FAILURE() << "nothing raised";
    return {};
}

// Collects the lines written to the log sink while it lives.
class CapturedLog {
public:
    CapturedLog() {
        // The sink keeps a pointer to this object, so the object must stay at its address until
        // the destructor installs an empty sink. A sink left behind would write into a destroyed
        // vector.
        platform::SetLogSink([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(line);
        });
    }
    ~CapturedLog() { platform::SetLogSink({}); }
    std::vector<std::string> Lines() {
        // The lines are copied while the lock is held, so the caller can compare them even if
        // another thread is still logging.
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace

TEST(KaDialogs, RaiseHelpersRaiseThePlainExceptionWithTheTextAsGiven) {
    struct Case {
        const char* name;
        std::function<void()> action;
        std::string message;
    } cases[] = {
        {"RaiseError", [] { RaiseError(" Saldo insuficiente. "); }, " Saldo insuficiente. "},
        {"RaiseErrorFmt", [] { RaiseErrorFmt("Poltrona %d da viagem %s", {12, "ABC"}); },
         "Poltrona 12 da viagem ABC"},
        {"RaiseErrorFmt uses the decimal comma", [] { RaiseErrorFmt("Valor: %.2f", {2.5}); },
         "Valor: 2,50"},
        {"RaiseFieldError without a field", [] { RaiseFieldError(nullptr, "Campo obrigatório"); },
         "Campo obrigatório"},
        {"RaiseFieldErrorFmt", [] { RaiseFieldErrorFmt(nullptr, "Informe %s", {"o CPF"}); },
         "Informe o CPF"},
        {"RaiseRemoteError drops the prefix",
         [] { RaiseRemoteError("Remote error: Saldo insuficiente"); }, "Saldo insuficiente"},
        {"RaiseRemoteError is case-sensitive",
         [] { RaiseRemoteError("remote error: x"); }, "remote error: x"},
        {"RaiseRemoteError of Remote alone", [] { RaiseRemoteError("Remote"); }, ""},
        {"RaiseRemoteError of the bare prefix", [] { RaiseRemoteError("Remote error: "); }, ""},
        {"RaiseRemoteError of another text", [] { RaiseRemoteError("Erro ao gravar"); },
         "Erro ao gravar"},
        // 14 characters are dropped, not 14 bytes ("ç" and "ã" take two bytes each).
        {"RaiseRemoteError counts characters", [] { RaiseRemoteError("Remoteção12345678"); },
         "678"},
    };
    // The class name is compared as well as the text, because a derived exception with the right
    // message would still be wrong here.
    for (const auto& c : cases) {
        auto [message, className] = Raised(c.action);
        EXPECT_EQ(message, c.message) << c.name;
        EXPECT_EQ(className, "Exception") << c.name;
    }
}

TEST(KaDialogs, FormatErrorReplacesTheMessage) {
    // The format asks for a number and the argument list is empty. The conversion error must come
    // out in place of the exception that would have carried the formatted text.
    EXPECT_THROW(RaiseErrorFmt("Poltrona %d", {}), platform::EConvertError);
    EXPECT_THROW(RaiseFieldErrorFmt(nullptr, "%d", {"texto"}), platform::EConvertError);
}

TEST(KaDialogs, DialogsLogTheMessageAndAnswerWithTheDefaultButton) {
    // The capture must exist before the first dialog call, since a line logged earlier would be
    // missing from the exact comparison below.
    CapturedLog log;
    WarningBox("Falha ao imprimir o comprovante de embarque.");

    TKaTimerMsgDlg dlg;  // defaults: information, OK only, 5 s
    dlg.Msg = "Operação concluída";
    EXPECT_EQ(dlg.Execute(), platform::mrOk);

    // Without an OK button the default falls to Yes, so an unattended confirmation counts as
    // accepted.
    EXPECT_EQ(TKaTimerMsgDlg::ClassExecute("Confirma?", MsgDlgType::Confirmation,
                                           {MsgDlgBtn::Yes, MsgDlgBtn::No}, 0, 1000),
              platform::mrYes);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               "Aviso: Falha ao imprimir o comprovante de embarque.",
                               "Informação: Operação concluída", "Confirmação: Confirma?"}));

    // OK wins over Cancel, and Yes wins even when No is written before it. Where neither is
    // offered the first button answers, and an empty set gives mrCancel.
    struct Case {
        platform::MsgDlgButtons buttons;
        int result;
    } cases[] = {
        {{MsgDlgBtn::OK, MsgDlgBtn::Cancel}, platform::mrOk},
        {{MsgDlgBtn::No, MsgDlgBtn::Yes}, platform::mrYes},
        {{MsgDlgBtn::Cancel, MsgDlgBtn::Retry}, platform::mrCancel},  // the first one
        {{MsgDlgBtn::Abort, MsgDlgBtn::Retry, MsgDlgBtn::Ignore}, platform::mrAbort},
        {{MsgDlgBtn::Close}, platform::mrClose},
        {{}, platform::mrCancel},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TKaTimerMsgDlg::ClassExecute("x", MsgDlgType::Custom, c.buttons, 0, 1), c.result);
}
