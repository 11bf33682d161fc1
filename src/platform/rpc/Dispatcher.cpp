// Dispatcher: one call of a session, from names and JSON arguments to an outcome or an
// error (see Dispatcher.h).
#include "platform/rpc/Dispatcher.h"

#include <chrono>
#include <typeinfo>

#include <boost/core/demangle.hpp>

#include "platform/core/CallEffects.h"
#include "platform/db/ColunasLidas.h"
#include "platform/db/DbError.h"
#include "platform/db/DonoChamada.h"
#include "platform/db/EscritasVistas.h"
#include "platform/db/LostLockRetry.h"
#include "platform/db/Transaction.h"

namespace platform::rpc {

namespace {

// Who the database's owner guard holds the call to: a TCP session's principal, or agency 0
// before its login (it may then write only where the owner map grants the method); the web
// platform, authenticated on every request, and the server's own calls are trusted.
std::optional<dono::Chamador> ChamadorDaChamada(const Session& session, bool loginRequired, const ServerClass& cls,
                                               const MethodInfo& method) {
    if (session.Transport() != TransportKind::Tcp) return std::nullopt;
    const std::optional<Principal> p = session.GetPrincipal();
    if (!p && !loginRequired) return std::nullopt;
    dono::Chamador c;
    std::string nome = cls.className + "." + method.name;
    if (dono::MetodoConcedido(nome)) c.Metodo = std::move(nome);
    if (p) c.Agencia = p->Seccionamento_Id;
    return c;
}

// A call that lost a lock conflict to another session runs again whole, as the sales
// writers' rounds do, when the round left nothing behind (platform/db/LostLockRetry.h).
CallOutcome InvokeAgainOnLostLock(const ServerClass& cls, const MethodInfo& method, ServerModule& module,
                                  const json::array& args) {
    return RetryWholeCall(
        cls.className + "." + method.name, [&] { return method.invoke(module, args); },
        [](bool nothingLeft) {
            // The database's own words are no answer for a cashier.
            throw Exception(nothingLeft ? kMsgUsoSimultaneo : kMsgUsoSimultaneoParcial, "EUsoSimultaneo");
        });
}

}  // namespace

const MethodInfo& Dispatcher::Resolve(std::string_view className, std::string_view methodName,
                                      const ServerClass*& cls) const {
    cls = registry_.Find(className);
    if (!cls) throw Exception("Classe de servidor não encontrada: " + std::string(className), "EServerClassNotFound");
    const MethodInfo* method = cls->FindMethod(methodName);
    if (!method)
        throw Exception("Método não encontrado: " + cls->className + "." + std::string(methodName),
                        "EMethodNotFound");
    return *method;
}

void Dispatcher::Report(const CallError& error) const {
    if (!errorHook_) return;
    try {
        errorHook_(error.className, error.message);
    } catch (...) {
    }
}

std::optional<CallError> Dispatcher::CheckTarget(std::string_view className, std::string_view methodName) const {
    try {
        const ServerClass* cls = nullptr;
        Resolve(className, methodName, cls);
        return std::nullopt;
    } catch (const Exception& e) {
        CallError error{e.ClassName(), e.Message()};
        Report(error);
        return error;
    }
}

DispatchResult Dispatcher::Invoke(Session& session, RequestContext& ctx, std::string_view className,
                                  std::string_view methodName, const json::array& args) const {
    DispatchResult r;
    CallScope scope(&session, &ctx);
    session.Touch();
    try {
        if (session.IsClosing()) throw Exception(kMsgSessionClosed);
        const ServerClass* cls = nullptr;
        const MethodInfo& method = Resolve(className, methodName, cls);
        if (registry_.LoginRequired() && session.Transport() == TransportKind::Tcp &&
            !session.GetPrincipal() && !registry_.AllowedBeforeLogin(cls->className, method.name))
            throw Exception(kMsgNotAuthenticated);
        dono::MarcaChamada dono(ChamadorDaChamada(session, registry_.LoginRequired(), *cls, method));
        ServerModule& module = session.ModuleFor(cls->className, cls->factory);
        colunas::ChamadaRegistrada registrada(cls->className, method.name);
        escritas::ChamadaVista vista(cls->className, method.name,
                                     method.rule.stated == WriteRule::Stated::Reads    ? 'R'
                                     : method.rule.stated == WriteRule::Stated::Writes ? 'W'
                                                                                       : '?',
                                     method.rule.stated == WriteRule::Stated::Writes ? method.rule.kinds : 0u,
                                     method.rule.text);
        r.outcome = InvokeAgainOnLostLock(*cls, method, module, args);
        r.ok = true;
    } catch (const Exception& e) {
        r.error = {e.ClassName(), e.Message()};
    } catch (const std::exception& e) {
        r.error = {boost::core::demangle(typeid(e).name()), e.what()};
    } catch (...) {
        r.error = {"Exception", "Erro desconhecido no servidor."};
    }
    if (!r.ok) Report(r.error);
    return r;
}

}  // namespace platform::rpc
