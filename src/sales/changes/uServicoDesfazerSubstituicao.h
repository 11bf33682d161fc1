// uServicoDesfazerSubstituicao: `TServicoDesfazerSubstituicao`, the undo operations
// (published on the sales module by Publish; any logged-in session may ask them): a whole substitution taken back (its automatic refund, substitution rows,
// last history line of both tickets, the new ticket and its sale, the old ticket's links),
// a substitution's sale whose BP-e was not issued, a temporary voucher or BP-e issued for
// another ticket (deleted, or kept as a cancelled voucher), and a ticket left tied only
// provisionally (type 8). Each leaves the principal ticket normal ("N") again and keeps
// what other modules wrote on the way (cashback reversal, wallet, accounts, BP-e events).
//
// Connection: the session's write connection; each call that writes is one transaction
// level: its own (retried whole on a lost lock conflict) when none is open, a savepoint of
// the caller's otherwise. The steps of an undone substitution go to the module's log
// writer. One instance serves one session: it is built for one call on the session's
// write connection (the sales module's accessor Desfazer).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include "platform/rpc/Module.h"

class TContextoChamada;
namespace platform {
class Connection;
}
class TKaDadosECF;
class TSMVendas;
class TVendaSubstituicao;
class TVendaSubstituicaoV2;
class TVendaSubstituicaoV3;

class TServicoDesfazerSubstituicao {
public:
    // Log: one line appended to a log file below the instance folder (the module's log).
    TServicoDesfazerSubstituicao(TContextoChamada& Ctx, platform::Connection& Gravacao,
                                 std::function<void(const std::string& Texto, const std::string& Arquivo)> Log)
        : ctx_(Ctx), gravacao_(Gravacao), log_(std::move(Log)) {}

    // The undo methods of the sales module, published as its members.
    static void Publish(platform::rpc::MethodTable<TSMVendas>& t);

    // The published members of the undone substitution (the fiscal-printer arguments are
    // not read) and of the BP-e issue (`_v2` refuses with its text, see below).
    bool DesfazerSubstituicaoDePassagem_V3(const TVendaSubstituicaoV3& VendaSubstituicao, bool eECF,
                                           TKaDadosECF& ADadosECF);
    bool DesfazerSubstituicaoDePassagem_V2(const TVendaSubstituicaoV2& VendaSubstituicao, bool eECF,
                                           TKaDadosECF& ADadosECF);
    bool DesfazerSubstituicaoDePassagem(const TVendaSubstituicao& VendaSubstituicao, bool eECF,
                                        TKaDadosECF& ADadosECF);
    bool DesfazerProcessoSubstituicaoEmissaoBPe_v2(int32_t iVenda_Id, std::string& pMsg) {
        return DesfazerProcessoEmissaoBPe(iVenda_Id, true, pMsg);
    }
    bool DesfazerProcessoSubstituicaoEmissaoBPe(int32_t iVenda_Id) {
        std::string semTexto;
        return DesfazerProcessoEmissaoBPe(iVenda_Id, false, semTexto);
    }

    // Every member of the family; the object's link id is replaced by the one found.
    bool DesfazerSubstituicao(TVendaSubstituicao& Substituicao);
    // `Recusar` (the `_v2` member): false with the operator's text, writing nothing, when
    // the new ticket's BP-e was already issued.
    bool DesfazerProcessoEmissaoBPe(int32_t Venda_Id, bool Recusar, std::string& Msg);
    bool DesfazerBPeTemporario(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                               const std::string& Bilhete, std::string& EmpresaVoucher, std::string& ModeloVoucher,
                               std::string& SerieVoucher, std::string& BilheteVoucher);
    bool AtualizarPassagemVoucher(const std::string& Erro, int32_t Passagem_Id, const std::string& Codigo,
                                  const std::string& Modelo, const std::string& Serie, const std::string& Bilhete);
    // `Preencher` (the `_v2` member): the key trimmed and filled as stored, the company
    // compared with Codigo; otherwise the company compared with Empresa as given.
    bool DesfazerVinculo(bool Preencher, const std::string& Empresa, const std::string& Modelo,
                         const std::string& Serie, const std::string& Bilhete);
    bool DesfazerVinculoProcessando_v2(const std::string& Codigo, const std::string& Modelo, const std::string& Serie,
                                       const std::string& Bilhete) {
        return DesfazerVinculo(true, Codigo, Modelo, Serie, Bilhete);
    }
    bool DesfazerVinculoProcessando(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                                    const std::string& Bilhete) {
        return DesfazerVinculo(false, Empresa, Modelo, Serie, Bilhete);
    }
    bool VerificarPassagemVinculoEhSimilar(int32_t Passagem_Id_Principal, const std::string& Embarque_Codigo,
                                           const std::string& Desembarque_Codigo, const std::string& Sentido,
                                           const std::string& Categoria);

private:
    // One statement with integer parameters; a failure is worded with `erro` first.
    void Executar(const std::string& sql, std::initializer_list<std::pair<const char*, int32_t>> parametros,
                  const std::string& erro = {});
    void ExcluirUltimoHistorico(int32_t Passagem_Id);
    void Log(const std::string& texto, const std::string& arquivo);

    TContextoChamada& ctx_;
    platform::Connection& gravacao_;
    std::function<void(const std::string& Texto, const std::string& Arquivo)> log_;
};
