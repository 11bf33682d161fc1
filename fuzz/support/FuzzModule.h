// FuzzModule: a server module whose published methods take every type the marshaller
// reads (scalars, texts, Variants and packets, JSON values, transfer objects with nested
// objects, lists and enumerations), so that a fuzzed call reaches each reader as a real
// call does. Its methods do nothing slow and nothing outside the process. Login gives the
// session a principal, as the host's login does.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/rpc/Module.h"
#include "platform/rpc/Registry.h"
#include "platform/rpc/Transfer.h"

namespace velumar::fuzz {

VELUMAR_ENUM(TTipoFuzz, tfPrimeiro, tfSegundo, tfTerceiro)

struct TItemFuzz {
    int32_t Codigo = 0;
    std::string Nome;
};
VELUMAR_TRANSFER(TItemFuzz, "uFuzz", Codigo, Nome)

struct TObjetoFuzz {
    int32_t FId = 0;
    int64_t Grande = 0;
    std::string Nome;
    bool eAtivo = false;
    double Fator = 0;
    platform::Currency Valor;
    platform::TDateTime Data;
    TTipoFuzz Tipo = tfSegundo;
    platform::Variant Dados;
    TItemFuzz Item;
    std::shared_ptr<TItemFuzz> Opcional;
    platform::rpc::ObjectList<TItemFuzz> Itens;
    std::vector<int32_t> Numeros;
    std::vector<std::string> Textos;
};
VELUMAR_TRANSFER(TObjetoFuzz, "uFuzz", FId, Grande, Nome, eAtivo, Fator, Valor, Data, Tipo, Dados, Item, Opcional,
                 Itens, Numeros, Textos)

class TSMFuzz : public platform::rpc::ServerModule {
public:
    void Login(int32_t usuario);
    std::string Versao() { return "1.0"; }
    std::string Eco(const std::string& s) { return s; }
    int64_t Inteiros(int32_t a, int64_t b) { return int64_t(a) + (b / 2); }
    double Numeros(double d, bool b, platform::Currency c, platform::TDateTime t);
    platform::Variant Tipos(platform::Variant v);
    int32_t ContarLinhas(std::shared_ptr<const platform::DataPacket> p);
    boost::json::value Json(const boost::json::value& v) { return v; }
    TObjetoFuzz Objeto(TObjetoFuzz o);
    std::shared_ptr<TObjetoFuzz> Opcional(std::shared_ptr<TObjetoFuzz> o) { return o; }
    int32_t Lista(const std::vector<int32_t>& v) { return int32_t(v.size()); }
    TTipoFuzz Proximo(TTipoFuzz t) { return TTipoFuzz((int(t) + 1) % 3); }
    bool Saidas(int32_t a, int32_t& pTotal, std::string& pTexto);

    static void Publish(platform::rpc::MethodTable<TSMFuzz>& t);
};

// Registers TSMFuzz as the TCP and REST targets' server class (login required, Login and
// Versao open before it).
void RegisterFuzzModule(platform::rpc::Registry& registry);

}  // namespace velumar::fuzz
