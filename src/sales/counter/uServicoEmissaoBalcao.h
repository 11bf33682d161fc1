// uServicoEmissaoBalcao: `TServicoEmissaoBalcao`, the tickets the counter issues on a form
// of the stock beside an existing ticket: the passenger's excess baggage (three published
// versions side by side, clients of each are in the field) and a linked ticket (a child
// travelling free with the holder, the substitute of a contingency or of a sister company's
// ticket). Clients know these members as the form module's (TSMImpressos, which forwards
// through its issue hook, stock/uSMImpressos.h); the composition root builds this service
// for each call.
//
// Connection: the write connection it is built with (reads of the pricing services: its read
// connection). Each member opens its own transaction on the write connection, retried as a
// whole when a lock is lost, and keeps all its rows or none; the form is claimed from the
// stock (TSMImpressos::MarcarImpressoUtilizado) inside it, and the sale steps it calls (sale
// items, vouchers, complement, insurance, the sale's closing) join it. It keeps nothing
// between calls.
//
// Files: uServicoEmissaoBalcaoExcesso.cpp (excess baggage), uServicoEmissaoBalcaoVinculo.cpp
// (linked tickets).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "base/uTipo_Fiscal.h"
#include "base/uTipo_Passagem.h"
#include "base/uTipo_Sessao.h"
#include "sales/insurance/uServicoSeguro.h"
#include "sales/recording/uServicoItens.h"
#include "sales/recording/uServicoPassagem.h"
#include "sales/recording/uServicoVouchers.h"
#include "sales/settlement/uServicoFechamento.h"

class TParametro;
namespace platform {
class Connection;
}

class TServicoEmissaoBalcao {
public:
    // The text layout of the issued form (the print topic's), into the out parameters.
    using TGerarLayout = std::function<void(
        const std::string& Empresa, const std::string& Modelo, const std::string& Serie, const std::string& Bilhete,
        int32_t Terminal, std::string& Layout, std::string& Impressora, std::string& LPP, int32_t& Altura,
        int32_t& Largura, const std::string& TipoPagamento)>;

    // The sale steps an issue writes through, each on the write connection, and what the
    // issue reads of the host: the parameters (whether the agency issues BP-e) and the
    // service log.
    struct TServicos {
        TServicoItens Itens;
        TServicoVouchers Vouchers;
        TServicoPassagem Passagem;
        TServicoSeguro Seguro;
        TServicoFechamento Fechamento;
        TGerarLayout GerarLayoutImpressao;
        const TParametro& Parametros;
        std::function<void(const std::string& Texto)> Log;
    };

    TServicoEmissaoBalcao(platform::Connection& Gravacao, platform::Connection& Leitura, TServicos Servicos)
        : gravacao_(Gravacao), leitura_(Leitura), servicos_(std::move(Servicos)) {}

    // The excess-baggage ticket of the passenger's ticket Passagem_Marcada_Id on the form
    // Impresso, added to the open sale pVenda_Id, in one transaction; any failure raises
    // "1250 ConfirmarExcessoBagagem - " + its message and writes nothing. The first two
    // confirm the sale; v2 takes the voucher company from the agency's issuer and gives the
    // form back in the outs; v3 gives the new id and clones the passenger's complement.
    bool ConfirmarExcessoBagagem(TMSGPA50& Passagem, TImpresso& Impresso, int32_t Passagem_Marcada_Id,
                                 std::string& Layout, std::string& Impressora, std::string& LPP, int32_t& Altura,
                                 int32_t& Largura, TSessao& Sessao, bool pObserver, const std::string& pECF,
                                 bool ECFHabilitada, int32_t pVenda_Id);
    bool ConfirmarExcessoBagagem_v2(TMSGPA50& Passagem, TImpresso& Impresso, int32_t Passagem_Marcada_Id,
                                    std::string& Layout, std::string& Impressora, std::string& LPP, int32_t& Altura,
                                    int32_t& Largura, TSessao& Sessao, bool pObserver, const std::string& pECF,
                                    bool ECFHabilitada, int32_t pVenda_Id, std::string& pEmpresa,
                                    std::string& pModelo, std::string& pSerie, std::string& pBilhete);
    bool ConfirmarExcessoBagagem_v3(TMSGPA50& Passagem, TImpresso& Impresso, int32_t Passagem_Marcada_Id,
                                    std::string& Layout, std::string& Impressora, std::string& LPP, int32_t& Altura,
                                    int32_t& Largura, TSessao& Sessao, bool pObserver, const std::string& pECF,
                                    bool ECFHabilitada, int32_t pVenda_Id, int32_t& pPassagem_Id);

    // A child's free ticket or the substitute of a contingency or sister-company ticket,
    // linked to the existing ticket, in one transaction; "1701 ConfirmarPassagemVinculo - "
    // + message on failure. False, with the sale still confirmed, when the existing ticket
    // is not found.
    bool ConfirmarPassagemVinculo(TMSGPA50& Passagem, TImpresso& Impresso, int32_t Passagem_Marcada_Id,
                                  std::string& Layout, std::string& Impressora, std::string& LPP, int32_t& Altura,
                                  int32_t& Largura, TSessao& Sessao, TKaDadosECF& ADadosECF, bool ECFHabilitada);

private:
    // Which published excess version runs: they differ only where the writer asks.
    struct TVersaoExcesso {
        int Numero = 1;
        std::string* Empresa = nullptr;  // v2 outs
        std::string* Modelo = nullptr;
        std::string* Serie = nullptr;
        std::string* Bilhete = nullptr;
        int32_t* Passagem_Id = nullptr;  // v3 out
    };
    bool EmitirExcesso(const TVersaoExcesso& v, TMSGPA50& Passagem, TImpresso& Impresso,
                       int32_t Passagem_Marcada_Id, std::string& Layout, std::string& Impressora, std::string& LPP,
                       int32_t& Altura, int32_t& Largura, TSessao& Sessao, bool pObserver, const std::string& pECF,
                       int32_t pVenda_Id);

    platform::Connection& gravacao_;
    platform::Connection& leitura_;
    TServicos servicos_;
};
