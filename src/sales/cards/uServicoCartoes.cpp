// uServicoCartoes: what a sale leaves on accounts outside it: movements of the agency's
// card-programme account, credits to a customer's digital wallet and the cashback the
// sold tickets earn, and their publication on the sales module. The wallet registration
// and the cashback credit belong to the payments modules, which install them here; the
// usable-wallet query is this module's.
#include <string>

#include "base/uTipo_Sessao.h"
#include "base/uTipo_Tarifa.h"
#include "host/uDonoVenda.h"
#include "host/uPrincipal.h"
#include "host/uContextoChamada.h"
#include "platform/core/Convert.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/db/EscritasVistas.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/packet/DataPacket.h"
#include "sales/cards/uMovimentoKacard.h"
#include "sales/cards/uServicoCartoes.h"
#include "sales/uSMVendas.h"
#include "sales/uVendasGanchos.h"
#include "sales/uVendasTransacao.h"
#include "host/uDadosReferencia.h"

namespace {

constexpr const char* kMsgCarteiraIndisponivel = "Carteira digital indisponível neste servidor.";
constexpr const char* kMsgCashbackIndisponivel = "Cashback indisponível neste servidor.";

// What a sale was paid and what its card-programme movements and wallet credits already
// took from that. The sale row's lock is where two terminals writing against the same
// sale meet; the sums are locking reads too, so the second terminal sees the first's
// movement once it gets the lock (a plain read would answer from its older snapshot).
struct ValoresDaVenda {
    bool Existe = false;
    bool Confirmada = false;
    int32_t Cliente_Id = 0;
    platform::Currency Pago, VendasCartao, EstornosCartao, Devolvido;
};

ValoresDaVenda TravarValoresDaVenda(platform::Connection& c, int32_t Venda_Id) {
    ValoresDaVenda v;
    platform::Query q(&c);
    q.SetSQL("SELECT IFNULL(Confirmada, 0) AS Confirmada, IFNULL(Pessoa_Id_Cliente, 0) AS Cliente "
             "FROM Venda WHERE Id = :Id FOR UPDATE");
    q.ParamByName("Id").SetAsInteger(Venda_Id);
    q.Open();
    if (q.IsEmpty()) return v;
    v.Existe = true;
    v.Confirmada = q.FieldByName("Confirmada").AsInteger() == 1;
    v.Cliente_Id = q.FieldByName("Cliente").AsInteger();
    auto soma = [&](const char* sql) {
        platform::Query s(&c);
        s.SetSQL(std::string(sql) + " LOCK IN SHARE MODE");
        s.ParamByName("Id").SetAsInteger(Venda_Id);
        s.Open();
        return s.IsEmpty() ? platform::Currency() : s.Fields(0).AsCurrency();
    };
    v.Pago = soma("SELECT SUM(Valor) FROM VendaPagamento WHERE Venda_Id = :Id");
    v.VendasCartao = soma("SELECT SUM(Valor) FROM VendaTransacaoCartao WHERE Venda_Id = :Id AND Tipo = 'Venda'");
    v.EstornosCartao =
        soma("SELECT SUM(Valor) FROM VendaTransacaoCartao WHERE Venda_Id = :Id AND NOT (Tipo <=> 'Venda')");
    v.Devolvido = soma("SELECT SUM(Reembolso.Valor) FROM VendaPagamentoReembolso AS Reembolso JOIN VendaPagamento "
                       "ON VendaPagamento.Id = Reembolso.VendaPagamento_Id WHERE VendaPagamento.Venda_Id = :Id");
    return v;
}

// The sale an amount is taken from: the principal's, recorded and confirmed.
ValoresDaVenda VendaConfirmadaDoPrincipal(platform::Connection& c, int32_t Venda_Id, const char* oQue) {
    VerificarVendaDoPrincipal(c, Venda_Id);
    const ValoresDaVenda v = TravarValoresDaVenda(c, Venda_Id);
    if (!v.Existe) throw platform::Exception("Venda " + std::to_string(Venda_Id) + " não encontrada.");
    if (!v.Confirmada)
        throw platform::Exception("A venda " + std::to_string(Venda_Id) + " não está confirmada: " + oQue +
                                  " usa o valor da venda confirmada.");
    platform::escritas::Verificado(platform::rpc::rule::State);
    return v;
}

std::string Dinheiro(platform::Currency v) { return platform::FormatFloat("0.00", v.ToDouble()); }

// The refund a wallet credit comes from, read under its lock: a credit is money the company
// owes the customer, so its source must stand (not reversed), belong to the customer and
// not have paid its agency part already (in cash, as a balance or an SCD document, or into
// the wallet), and it is credited once, within that part. On TCP the refund is the
// principal's agency's.
void ExigirOrigemDoCredito(platform::Connection& c, int32_t Devolucao_Id, int32_t Cliente_Id, Currency valor) {
    platform::escritas::Verificado(platform::rpc::rule::State);
    const std::string nome = "A devolução " + std::to_string(Devolucao_Id);
    platform::Query q(&c);
    q.SetSQL("SELECT IFNULL(Seccionamento_Id_AgenciaEmitente, 0) AS Agencia, IFNULL(Pessoa_Id_Cliente, 0) AS Cliente, "
             "ValorRestituirViaAgencia AS Agencia_Valor, EXISTS (SELECT 1 FROM DevolucaoPassagemCancel X WHERE "
             "X.DevolucaoPassagem_Id = D.Id) AS Estornada, "
             "EXISTS (SELECT 1 FROM CarteiraDigitalItem I WHERE I.Referencia_Id = D.Id AND I.Tipo <> 'Cashback' "
             "  AND I.CarteiraDigitalItem_Id_Estornado IS NULL AND IFNULL(I.Observacao, '') NOT LIKE '% saldo') "
             "  AS Creditada, "
             "EXISTS (SELECT 1 FROM MovimentoFinanceiroItem M WHERE M.DocumentoFinanceiro_Id = 3 AND "
             "  M.DocumentoFinanceiro_Documento_Id = D.Id AND IFNULL(M.ValorSaida, 0) > 0) OR "
             "EXISTS (SELECT 1 FROM DevolucaoPassagemSaldo S WHERE S.DevolucaoPassagem_Id = D.Id) OR "
             "EXISTS (SELECT 1 FROM DevolucaoPassagemBaixaSCD B JOIN DevolucaoPassagemItem DI ON DI.Id = "
             "  B.DevolucaoPassagemItem_Id WHERE DI.DevolucaoPassagem_Id = D.Id) AS Paga "
             "FROM DevolucaoPassagem D WHERE D.Id = :Id FOR UPDATE");
    q.ParamByName("Id").SetAsInteger(Devolucao_Id);
    q.Open();
    if (Devolucao_Id <= 0 || q.IsEmpty())
        throw platform::Exception("O crédito na carteira digital vem de uma devolução: a devolução " +
                                  std::to_string(Devolucao_Id) + " não existe.");
    if (SessaoVinculadaAoPrincipal()) {
        platform::escritas::Verificado(platform::rpc::rule::Owner);
        const auto principal = PrincipalAtual();
        if (!principal || principal->Seccionamento_Id != q.FieldByName("Agencia").AsInteger())
            throw platform::Exception("Operação recusada: a devolução pertence a outro seccionamento.");
    }
    if (q.FieldByName("Estornada").AsInteger() != 0)
        throw platform::Exception(nome + " foi estornada: não gera crédito na carteira digital.");
    const int32_t cliente = q.FieldByName("Cliente").AsInteger();
    if (cliente != 0 && cliente != Cliente_Id)
        throw platform::Exception(nome + " é do cliente " + std::to_string(cliente) +
                                  ": o crédito vai para a carteira dele.");
    if (q.FieldByName("Creditada").AsInteger() != 0)
        throw platform::Exception(nome + " já foi creditada na carteira digital.");
    if (q.FieldByName("Paga").AsInteger() != 0)
        throw platform::Exception(nome + " já pagou ao cliente o valor da agência: não gera crédito na carteira digital.");
    const Currency limite = q.FieldByName("Agencia_Valor").IsNull() ? Currency() : q.FieldByName("Agencia_Valor").AsCurrency();
    if (valor > limite)
        throw platform::Exception("Crédito acima do valor a restituir na agência da devolução " +
                                  std::to_string(Devolucao_Id) + ": no máximo " +
                                  Dinheiro(limite < Currency() ? Currency() : limite) + ".");
}


}  // namespace

void TServicoCartoes::Publish(platform::rpc::MethodTable<TSMVendas>& table) {
    namespace rule = platform::rpc::rule;
    auto t = table.Service<&TSMVendas::Cartoes>();
    t.Publish("KacardVendaTransacaoCartao", &TServicoCartoes::KacardVendaTransacaoCartao,
              {"iTipo", "iSeccionamento_Id", "iVenda_Id", "iALP_Id", "iDevolucaoPassagem_Id", "cValor", "iObservacao"})
        .Writes(rule::Owner | rule::State,
                "over TCP the account's agency is the principal's and the sale a confirmed one "
                "of that agency, the amount within what the sale was paid less what was already "
                "moved; the web platform's calls are trusted");
    t.Publish("VendaCartaoKaCARD", &TServicoCartoes::VendaCartaoKaCARD, {"iVenda_Id", platform::rpc::Out("vValor")}).Reads();
    t.Publish("GravarCreditoCarteiraDigital", &TServicoCartoes::GravarCreditoCarteiraDigital,
              {"pCliente_Id", "pUsuario_Id", "pAgenciaEmitente_Id", "pReferencia_Id", "pCarteiraDigitalItemTipo",
               "pTotalCredito", "pDataValidade"})
        .Writes(rule::Owner | rule::State,
                "the reference is a refund that stands, of the customer, whose agency part was not "
                "paid out, credited once and within that part, under the refund's lock; over TCP "
                "the user and agency are the principal's and the refund that agency's");
    t.Publish("VerificarEIncluirCashbackVenda", &TServicoCartoes::VerificarEIncluirCashbackVenda,
              {"iVenda_Id", "pDados", "FSessao"})
        .Writes(rule::Owner,
                "the session is the principal's; each credit goes to the wallet of the ticket's "
                "own passenger or its sale's customer, never one the caller names");
}

TServicoCartoes TSMVendas::Cartoes() {
    return TServicoCartoes(ContextoDe(*this), *ContextoDe(*this).ConexaoMysqlGravacao(), *ContextoDe(*this).ConexaoMysqlLeitura());
}

void GravarMovimentoKacard(TContextoChamada& ctx, const std::string& iTipo, int32_t iSeccionamento_Id, int32_t iVenda_Id, int32_t iALP_Id,
                           int32_t iDevolucaoPassagem_Id, platform::Currency cValor, const std::string& iObservacao) {
    TServicoCartoes(ctx, *ctx.ConexaoMysqlGravacao(), *ctx.ConexaoMysqlLeitura())
        .GravarMovimentoKacard(iTipo, iSeccionamento_Id, iVenda_Id, iALP_Id, iDevolucaoPassagem_Id, cValor,
                               iObservacao);
}

bool TServicoCartoes::CadastrarClienteCarteiraDigitalUsuario(int32_t Pessoa_Id, int32_t Usuario_Id,
                                                             int32_t& CarteiraDigital_Id) {
    const vendasganchos::TCadastrarCarteira f = vendasganchos::CadastroCarteiraDigital();
    if (!f) throw platform::Exception(kMsgCarteiraIndisponivel);
    return f(Pessoa_Id, Usuario_Id, CarteiraDigital_Id);
}

bool TServicoCartoes::GerarCreditoDigitalCashBack(TGerarCashback& Param) {
    const vendasganchos::TGerarCreditoCashback f = vendasganchos::GeracaoCashback();
    if (!f) throw platform::Exception(kMsgCashbackIndisponivel);
    return f(Param);
}

// ---- TServicoCartoes ----

// Nothing for 0, a negative amount refused. On TCP the agency is the session's, the type
// one of "Venda", "Cancelamento" and "Devolução", and the amount comes from a confirmed
// sale of the session's agency: a sale's movements up to what it was paid, reversals up
// to what its sales moved.
void TServicoCartoes::KacardVendaTransacaoCartao(const std::string& iTipo, int32_t iSeccionamento_Id, int32_t iVenda_Id,
                                           int32_t iALP_Id, int32_t iDevolucaoPassagem_Id, platform::Currency cValor,
                                           const std::string& iObservacao) {
    if (cValor < Currency())
        throw platform::Exception("Valor negativo não é aceito no movimento do cartão: " + Dinheiro(cValor) + ".");
    if (!SessaoVinculadaAoPrincipal() || cValor == Currency()) {
        // The web platform's movements are its own service's, and nothing is moved for 0:
        // no sale's limit applies to either.
        platform::escritas::Verificado(platform::rpc::rule::State);
        GravarMovimentoKacard(iTipo, iSeccionamento_Id, iVenda_Id, iALP_Id, iDevolucaoPassagem_Id, cValor, iObservacao);
        return;
    }
    // An operator moves its own agency's account, by a confirmed sale of its own, within
    // what that sale was paid (a sale) or what the account received for it (a reversal).
    VerificarPrincipalSeccionamento(iSeccionamento_Id);
    const bool venda = iTipo == "Venda";
    if (!venda && iTipo != "Cancelamento" && iTipo != "Devolução")
        throw platform::Exception("Tipo de movimento do cartão inválido: \"" + iTipo +
                                  "\" (informe Venda, Cancelamento ou Devolução).");
    if (iVenda_Id == 0) throw platform::Exception("Informe a venda do movimento do cartão.");
    // Two terminals taking from one sale meet on its row; the one that loses a lock
    // conflict runs again and then sees what the other took.
    vendastransacao::EmTransacao(gravacao_, "KacardVendaTransacaoCartao", [&](platform::Connection& c) {
        const ValoresDaVenda v = VendaConfirmadaDoPrincipal(c, iVenda_Id, "o movimento do cartão");
        const Currency limite = venda ? v.Pago - v.VendasCartao : v.VendasCartao - v.EstornosCartao;
        if (cValor > limite)
            throw platform::Exception("Valor do movimento do cartão acima do valor da venda " +
                                      std::to_string(iVenda_Id) + ": no máximo " +
                                      Dinheiro(limite < Currency() ? Currency() : limite) + ".");
        GravarMovimentoKacard(iTipo, iSeccionamento_Id, iVenda_Id, iALP_Id, iDevolucaoPassagem_Id, cValor,
                              iObservacao);
    });
}

void TServicoCartoes::GravarMovimentoKacard(const std::string& iTipo, int32_t iSeccionamento_Id, int32_t iVenda_Id,
                                            int32_t iALP_Id, int32_t iDevolucaoPassagem_Id, platform::Currency cValor,
                                            const std::string& iObservacao) {
    if (cValor == platform::Currency()) return;
    platform::Query q(&gravacao_);
    q.SetSQL("INSERT INTO VendaTransacaoCartao (Tipo, SeccionamentoCartaoKacard_Id, Venda_Id, ALP_Id, "
             "DevolucaoPassagem_Id, Valor, Observacao, DataHoraRegistro) VALUES (:Tipo, "
             "IFNULL((SELECT Id FROM SeccionamentoCartaoKacard WHERE Seccionamento_Id = :Agencia AND Ativo = 1 "
             "        AND Token IS NOT NULL ORDER BY Id LIMIT 1), 0), "
             ":Venda_Id, :ALP_Id, :Devolucao_Id, :Valor, :Observacao, :DataHora)");
    auto idOuNulo = [&](const char* nome, int32_t v) {
        if (v == 0) q.ParamByName(nome).Clear(platform::FieldType::Integer);
        else q.ParamByName(nome).SetAsInteger(v);
    };
    if (iTipo.empty()) q.ParamByName("Tipo").Clear(platform::FieldType::String);
    else q.ParamByName("Tipo").SetAsString(iTipo);
    q.ParamByName("Agencia").SetAsInteger(iSeccionamento_Id);
    idOuNulo("Venda_Id", iVenda_Id);
    idOuNulo("ALP_Id", iALP_Id);
    idOuNulo("Devolucao_Id", iDevolucaoPassagem_Id);
    q.ParamByName("Valor").SetAsCurrency(cValor);
    if (iObservacao.empty()) q.ParamByName("Observacao").Clear(platform::FieldType::String);
    else q.ParamByName("Observacao").SetAsString(iObservacao);
    q.ParamByName("DataHora").SetAsDateTime(dadosreferencia::DataHoraSeccionamento(*ctx_.ConexaoMysqlGravacao(), iSeccionamento_Id));
    q.ExecSQL();
}

bool TServicoCartoes::VendaCartaoKaCARD(int32_t iVenda_Id, platform::Currency& vValor) {
    platform::Query q(&gravacao_);
    q.SetSQL("SELECT SUM(IF(Tipo = 'Venda', 1, 0)) AS Vendas, "
             "IFNULL(SUM(IF(Tipo = 'Venda', Valor, 0)), 0) - IFNULL(SUM(IF(Tipo = 'Devolução', Valor, 0)), 0) AS Saldo "
             "FROM VendaTransacaoCartao WHERE Venda_Id = :Venda_Id");
    q.ParamByName("Venda_Id").SetAsInteger(iVenda_Id);
    q.Open();
    if (q.FieldByName("Vendas").AsInteger() == 0) return false;
    vValor = q.FieldByName("Saldo").AsCurrency();
    return true;
}

// A negative amount is refused. The reference is the refund the credit comes from (see
// ExigirOrigemDoCredito); on TCP the user and the agency are the session's.
void TServicoCartoes::GravarCreditoCarteiraDigital(int32_t pCliente_Id, int32_t pUsuario_Id, int32_t pAgenciaEmitente_Id,
                                             int32_t pReferencia_Id, const std::string& pCarteiraDigitalItemTipo,
                                             platform::Currency pTotalCredito,
                                                   platform::TDateTime pDataValidade) {
    VerificarPrincipalUsuario(pUsuario_Id);
    if (pTotalCredito < Currency())
        throw platform::Exception("Valor negativo não é aceito no crédito da carteira digital: " +
                                  Dinheiro(pTotalCredito) + ".");
    if (SessaoVinculadaAoPrincipal()) VerificarPrincipalSeccionamento(pAgenciaEmitente_Id);
    try {
        // Wallet, situation and credit together or not at all; a round that lost a lock
        // conflict to another terminal runs again.
        vendastransacao::EmTransacao(gravacao_, "GravarCreditoCarteiraDigital", [&](platform::Connection& cx) {
        platform::Connection* c = &cx;
        ExigirOrigemDoCredito(*c, pReferencia_Id, pCliente_Id, pTotalCredito);
        platform::Query q(c);
        q.SetSQL("SELECT Id, (SELECT Situacao FROM CarteiraDigitalSituacao "
                 "            WHERE CarteiraDigital_Id = CarteiraDigital.Id ORDER BY Id DESC LIMIT 1) AS Situacao "
                 "FROM CarteiraDigital WHERE Pessoa_Id = :Pessoa_Id ORDER BY Id LIMIT 1 FOR UPDATE");
        q.ParamByName("Pessoa_Id").SetAsInteger(pCliente_Id);
        q.Open();
        int32_t carteira = 0;
        if (!q.Eof()) {
            if (q.FieldByName("Situacao").AsString() != "Normal") return;
            carteira = q.FieldByName("Id").AsInteger();
        } else {
            q.SetSQL("INSERT INTO CarteiraDigital (Pessoa_Id) VALUES (:Pessoa_Id)");
            q.ParamByName("Pessoa_Id").SetAsInteger(pCliente_Id);
            q.ExecSQL();
            carteira = int32_t(c->LastInsertId());
        }
        q.SetSQL("INSERT INTO CarteiraDigitalSituacao (CarteiraDigital_Id, Usuario_Id, Situacao, Observacao) "
                 "VALUES (:Carteira, :Usuario, 'Normal', 'Inclusão automática Velumar PDV')");
        q.ParamByName("Carteira").SetAsInteger(carteira);
        q.ParamByName("Usuario").SetAsInteger(pUsuario_Id);
        q.ExecSQL();
        q.SetSQL("INSERT INTO CarteiraDigitalItem (CarteiraDigital_Id, Usuario_Id, Seccionamento_Id, Referencia_Id, "
                 "Tipo, Valor, Utilizado, DataValidade) VALUES (:Carteira, :Usuario, :Agencia, :Referencia, :Tipo, "
                 ":Valor, 'Não', :DataValidade)");
        q.ParamByName("Carteira").SetAsInteger(carteira);
        q.ParamByName("Usuario").SetAsInteger(pUsuario_Id);
        q.ParamByName("Agencia").SetAsInteger(pAgenciaEmitente_Id);
        q.ParamByName("Referencia").SetAsInteger(pReferencia_Id);
        q.ParamByName("Tipo").SetAsString(pCarteiraDigitalItemTipo);
        q.ParamByName("Valor").SetAsCurrency(pTotalCredito);
        q.ParamByName("DataValidade").SetAsDateTime(pDataValidade);
        q.ExecSQL();
        });
    } catch (const std::exception& e) {
        // The error goes up as it came, so that a caller's transaction still sees a conflict.
        ctx_.InserirLog("Erro ao gravar o crédito na carteira digital: " + platform::MessageOf(e));
        throw;
    }
}

bool TServicoCartoes::VerificarEIncluirCashbackVenda(int32_t /*iVenda_Id*/, const platform::Variant& pDados,
                                                     const TSessao& FSessao) {
    VerificarPrincipalSessao(FSessao);
    auto dados = platform::DataPacket::FromVariant(pDados);
    platform::Connection* c = &gravacao_;
    auto valor = [&](size_t linha, const char* campo) -> platform::Variant {
        return dados->FieldIndex(campo) < 0 ? platform::Variant() : dados->Value(linha, campo);
    };
    auto texto = [&](size_t linha, const char* campo) {
        const platform::Variant v = valor(linha, campo);
        return v.IsEmpty() ? std::string() : v.AsString();
    };
    for (size_t i = 0; i < dados->RowCount(); ++i) {
        const platform::Variant cashback = valor(i, "Cashback_Id");
        const std::string cpf = texto(i, "Passageiro_CPF");
        if (cashback.IsEmpty() || cashback.AsInteger() == 0 || cpf.empty()) continue;
        platform::Query q(c);
        q.SetSQL("SELECT Id FROM DaROD.MSGPA50 WHERE Codigo = :Empresa AND Modelo = LPAD(:Modelo, 10, ' ') "
                 "AND Serie = LPAD(:Serie, 5, ' ') AND Bilhete = LPAD(:Bilhete, 10, '0') ORDER BY Id LIMIT 1");
        q.ParamByName("Empresa").SetAsString(texto(i, "Empresa_Codigo"));
        q.ParamByName("Modelo").SetAsString(texto(i, "Bilhete_Modelo"));
        q.ParamByName("Serie").SetAsString(texto(i, "Bilhete_Serie"));
        q.ParamByName("Bilhete").SetAsString(texto(i, "Bilhete_Numero"));
        q.Open();
        const int32_t passagem = q.Eof() ? 0 : q.Fields(0).AsInteger();
        // The CPF the caller sends names no one the ticket records: the credit goes to the
        // ticket's passenger or, without one, to its sale's customer.
        q.SetSQL("SELECT COALESCE(NULLIF(Complemento.Passageiro_Id, 0), NULLIF(Complemento.Pessoa_Id, 0), "
                 "  (SELECT Venda.Pessoa_Id_Cliente FROM VendaItemBPe JOIN Venda ON Venda.Id = VendaItemBPe.Venda_Id "
                 "    WHERE VendaItemBPe.MSGPA50_Id = Complemento.MSGPA50_Id ORDER BY VendaItemBPe.Id LIMIT 1), 0) "
                 "  AS Beneficiario "
                 "FROM DaROD.MSGPA50Complemento AS Complemento WHERE Complemento.MSGPA50_Id = :Passagem "
                 "ORDER BY Complemento.Id LIMIT 1");
        q.ParamByName("Passagem").SetAsInteger(passagem);
        q.Open();
        const int32_t beneficiario = q.Eof() ? 0 : q.Fields(0).AsInteger();
        // A credit with no owner would sit in a wallet nobody can reach.
        if (beneficiario == 0) continue;
        int32_t carteira = 0;
        if (!ClientePossueCarteiraDigital(&leitura_, beneficiario, carteira))
            CadastrarClienteCarteiraDigitalUsuario(beneficiario, FSessao.Usuario_Id, carteira);
        if (carteira == 0) continue;
        TGerarCashback g;
        g.CarteiraDigital_Id = carteira;
        g.Cashback_Id = int32_t(cashback.AsInteger());
        g.Usuario_Id = FSessao.Usuario_Id;
        g.Seccionamento_Id = FSessao.Seccionamento_Id;
        g.Passagem_Id = passagem;
        g.Referencia_Id = passagem;
        g.Tipo = "Cashback";
        // The row's Cashback_Valor and Cashback_Percentagem are not read: the credit takes
        // the amount from the rule and what was paid for the ticket.
        g.Utilizado = "NÃO";
        g.DataOperacao = dadosreferencia::DataHoraSeccionamento(*ctx_.ConexaoMysqlGravacao(), FSessao.Seccionamento_Id);
        g.DataValidade = platform::IncMonth(platform::DateOf(g.DataOperacao), 12);
        g.Ativo = false;
        if (!GerarCreditoDigitalCashBack(g))
            throw platform::Exception("Erro ao gerar crédito na carteira digital cash back");
    }
    return true;
}

bool TServicoCartoes::ClientePossueCarteiraDigital(platform::Connection* Conexao, int32_t Pessoa_Id,
                                             int32_t& CarteiraDigital_Id) {
    CarteiraDigital_Id = 0;
    platform::Query q(Conexao);
    q.SetSQL("SELECT Id, (SELECT Situacao FROM CarteiraDigitalSituacao "
             "            WHERE CarteiraDigital_Id = CarteiraDigital.Id ORDER BY Id DESC LIMIT 1) AS Situacao "
             "FROM CarteiraDigital WHERE Pessoa_Id = :Pessoa_Id ORDER BY Id LIMIT 1");
    q.ParamByName("Pessoa_Id").SetAsInteger(Pessoa_Id);
    q.Open();
    if (q.Eof() || q.FieldByName("Situacao").AsString() != "Normal") return false;
    CarteiraDigital_Id = q.FieldByName("Id").AsInteger();
    return true;
}

