// FuzzModule: see FuzzModule.h.
// The field tables of the fuzz module's transfer classes are built here (platform/rpc/Transfer.h).
#define VELUMAR_TRANSFER_DEFINITIONS
#include "FuzzModule.h"

#include "platform/packet/DataPacket.h"
#include "platform/rpc/Session.h"

namespace velumar::fuzz {

// Builds the whole identity from the number alone, with no database lookup: usuario 7 becomes
// login "fuzz7".
void TSMFuzz::Login(int32_t usuario) {
    platform::rpc::Principal p;
    p.Usuario_Id = usuario;
    p.Usuario_Login = "fuzz" + std::to_string(usuario);
    GetSession()->SetPrincipal(p);
}

// Folds all four arguments into the result, with b choosing the sign of d: d=2, b=false, c=1.5,
// t=1 gives 0.5.
double TSMFuzz::Numeros(double d, bool b, platform::Currency c, platform::TDateTime t) {
    return (b ? d : -d) + c.ToDouble() + t.Value;
}

platform::Variant TSMFuzz::Tipos(platform::Variant v) {
    // A packet is read as a method that takes one reads it.
    if (v.Type() == platform::VarType::Packet) return platform::Variant(int64_t(platform::DataPacket::FromVariant(v)->RowCount()));
    return v;
}

// A null packet answers -1, which keeps it distinct from an empty one, which answers 0.
int32_t TSMFuzz::ContarLinhas(std::shared_ptr<const platform::DataPacket> p) { return p ? int32_t(p->RowCount()) : -1; }

// Works on its by-value copy, so the answer carries both edits: a changed string and one more
// nested item.
TObjetoFuzz TSMFuzz::Objeto(TObjetoFuzz o) {
    o.Nome += "!";
    o.Itens.Add().Nome = "novo";
    return o;
}

// pTotal is overwritten without being read, while pTexto is appended to, so its incoming value
// matters: "ab" comes back as "abok".
bool TSMFuzz::Saidas(int32_t a, int32_t& pTotal, std::string& pTexto) {
    pTotal = a;
    pTexto += "ok";
    return true;
}

void TSMFuzz::Publish(platform::rpc::MethodTable<TSMFuzz>& t) {
    using platform::rpc::Out;
    // Names follow each method's parameter order; Out marks pTotal, whose incoming value Saidas
    // ignores.
    t.Publish("Login", &TSMFuzz::Login, {"usuario"})
        .Publish("Versao", &TSMFuzz::Versao)
        .Publish("Eco", &TSMFuzz::Eco, {"s"})
        .Publish("Inteiros", &TSMFuzz::Inteiros, {"a", "b"})
        .Publish("Numeros", &TSMFuzz::Numeros, {"d", "b", "c", "t"})
        .Publish("Tipos", &TSMFuzz::Tipos, {"v"})
        .Publish("ContarLinhas", &TSMFuzz::ContarLinhas, {"p"})
        .Publish("Json", &TSMFuzz::Json, {"v"})
        .Publish("Objeto", &TSMFuzz::Objeto, {"o"})
        .Publish("Opcional", &TSMFuzz::Opcional, {"o"})
        .Publish("Lista", &TSMFuzz::Lista, {"v"})
        .Publish("Proximo", &TSMFuzz::Proximo, {"t"})
        .Publish("Saidas", &TSMFuzz::Saidas, {"a", Out("pTotal"), "pTexto"});
}

void RegisterFuzzModule(platform::rpc::Registry& registry) {
    registry.Register<TSMFuzz>("DSCFuzz", "TSMFuzz");
    // Login has to be reachable without a principal, since it is what sets one.
    registry.AllowBeforeLogin("TSMFuzz", "Login");
    registry.AllowBeforeLogin("TSMFuzz", "Versao");
}

}  // namespace velumar::fuzz
