// uSMDevolucaoSCD: the SCD documents of refunds: look-up by identifier, print data and
// receipt, reprint authorisations, payment at an agency, and what a ticket's payments can
// still give back by kind. See the header.
#include <functional>
#include <string>

#include "host/uPrincipal.h"
#include "host/uContextoChamada.h"
#include "payments/uDevolucaoPagamentos.h"
#include "payments/uSMCashBack.h"
#include "payments/uSMDevolucao.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/EscritasVistas.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "host/uDadosReferencia.h"
#include "sales/recording/uMovimentosVenda.h"

namespace dv_scd {

// What makes a refund item an SCD document: a confirmed SCD refund not credited to the
// wallet, with an agency part.
constexpr const char* kDocumentoSCD =
    "WHERE DevolucaoPassagem.Confirmada = 1 AND DevolucaoPassagem.Situacao = \"SCD\" AND "
    "COALESCE(DevolucaoPassagem.RestituirCarteiraDigital,0) = 0 AND DevolucaoPassagemItem.ValorDinheiro > 0 ";

// Continues a FROM clause that already has the ticket aliased as Passagem. The company's person
// and legal-entity rows are inner joins, so a ticket whose company lacks either one drops out of
// the result. The address, its town and its state are left joins, so a company with no
// "Residencial" address still comes back, with those columns NULL.
constexpr const char* kEmitente =
    "JOIN PessoaEmpresa ON PessoaEmpresa.Codigo = Passagem.Empresa "
    "JOIN Pessoa As Emitente ON Emitente.Id = PessoaEmpresa.Pessoa_Id "
    "JOIN PessoaJuridica As EmitenteDados ON EmitenteDados.Pessoa_Id = PessoaEmpresa.Pessoa_Id "
    "LEFT JOIN PessoaEndereco As EmitenteEndereco ON EmitenteEndereco.Pessoa_Id = PessoaEmpresa.Pessoa_Id AND "
    "  EmitenteEndereco.Tipo = \"Residencial\" "
    "LEFT JOIN Localidade As EmitenteLocalidade ON EmitenteLocalidade.Id = EmitenteEndereco.Localidade_Id "
    "LEFT JOIN UF As EmitenteEstado ON EmitenteEstado.Id = EmitenteLocalidade.UF_Id ";

// The select list that goes with the joins of kEmitente; a query using one needs the other, since
// the aliases are defined there. It ends without a comma: ImpressaoReciboSCD goes straight on to
// FROM, while ConsultarDevolucaoItemSCD has to open its next column with one.
constexpr const char* kColunasEmitente =
    "Emitente.Id As Emitente_Id, Emitente.Nome As EmitenteRazaoSocial, EmitenteDados.CNPJ As EmitenteCNPJ, "
    "EmitenteDados.InscricaoEstadual As EmitenteIE, EmitenteEndereco.Logradouro As EmitenteLogradouro, "
    "EmitenteEndereco.Numero As EmitenteNumero, EmitenteEndereco.Bairro As EmitenteBairro, "
    "EmitenteLocalidade.Nome As EmitenteMunicipio, EmitenteEstado.Sigla As EmitenteUF ";

// Runs a write that answers in pMsg: its own transaction, run again after a lost lock
// conflict; any other failure (or the last conflict) is the prefix and the cause.
bool ResponderEmMsg(const TContextoChamada& ctx, const std::string& oque, const std::string& prefixo, std::string& pMsg,
                    const std::function<bool(platform::Connection&)>& trabalho) {
    // Cleared before the connection is even fetched, so text the caller left in pMsg is never
    // taken for this call's answer.
    pMsg.clear();
    platform::Connection& c = *ctx.ConexaoMysqlGravacao();
    try {
        // The result of trabalho is passed on as it is: a refusal is a plain false with its reason
        // in pMsg and no exception, so it does not reach the catch below.
        return platform::RetryTransaction(c, oque, [&](platform::Connection& cx) {
            // A repeated attempt starts with a blank message, so what the attempt that lost the
            // lock had written does not survive into the answer.
            pMsg.clear();
            return trabalho(cx);
        });
    } catch (const std::exception& e) {
        // Replaces whatever the work had put in pMsg, so a failure after a success text was set
        // still reads as a failure.
        pMsg = prefixo + platform::MessageOf(e);
        return false;
    }
}

}  // namespace dv_scd
using namespace dv_scd;

// Returns the document with SCDBaixado telling whether a payment row exists for the item. A paid
// document is still found, with the flag at 1, so the caller must read the flag and not take a
// returned row as payable. An unknown identifier, or one whose refund fails the kDocumentoSCD
// conditions, gives an empty result.
platform::Variant TSMDevolucao::VerificarSCD(const std::string& pLocalizador) {
    platform::Query q(ContextoDe(*this).ConexaoMysqlLeitura());
    // The first literal is wrapped in std::string because two plain literals cannot be joined with
    // +. kDocumentoSCD brings the WHERE, so a further condition has to be added after it with AND.
    q.SetSQL(std::string(
                 "SELECT DevolucaoPassagem.Id As Devolucao_Id, DevolucaoPassagemItem.Id As DevolucaoPassagemItem_Id, "
                 "DevolucaoPassagem.Numero As DevolucaoNumero, DevolucaoPassagem.DataOperacao, "
                 "DevolucaoPassagem.DataLiberarPagamento, Passagem.Id As Passagem_Id, DevolucaoPassagemItem.Identificador, "
                 "Passagem.Codigo, Trim(Passagem.Modelo) As Modelo, Trim(Passagem.Serie) As Serie, Passagem.Bilhete, "
                 "Passagem.NomePass As PassageiroNome, Passagem.NumDoc As PassageiroDocumento, "
                 "CONCAT(Embarque.Codigo,\" - \",Embarque.Nome) As Embarque, "
                 "CONCAT(Desembarque.Codigo,\" - \",Desembarque.Nome) As Desembarque, Passagem.Venda As DataVenda, "
                 "Passagem.Viagem As DataViagem, Passagem.HorPart As HoraViagem, Passagem.Poltrona, "
                 "CONCAT(AgenciaSCD.Codigo,' - ',AgenciaSCD.Nome) AgenteEmitenteSCD, "
                 "DevolucaoPassagemItem.ValorDinheiro As Valor, "
                 "EXISTS(SELECT Id FROM DevolucaoPassagemBaixaSCD WHERE DevolucaoPassagemItem_Id = "
                 "DevolucaoPassagemItem.Id) As SCDBaixado "
                 "FROM DevolucaoPassagemItem "
                 "JOIN DevolucaoPassagem ON DevolucaoPassagem.Id = DevolucaoPassagemItem.DevolucaoPassagem_Id "
                 "JOIN DaROD.MSGPA50 As Passagem ON Passagem.Id = DevolucaoPassagemItem.MSGPA50_Id "
                 "JOIN Seccionamento As Embarque ON Embarque.Codigo = Passagem.CodEmb "
                 "JOIN Seccionamento As Desembarque ON Desembarque.Codigo = Passagem.Desemb "
                 "JOIN Seccionamento As AgenciaSCD ON AgenciaSCD.Id = DevolucaoPassagem.Seccionamento_Id_AgenciaEmitente ") +
             kDocumentoSCD + "AND DevolucaoPassagemItem.Identificador = :Identificador");
    q.ParamByName("Identificador").SetAsString(pLocalizador);
    return ContextoDe(*this).ResultOleVariantQuery(q);
}

// A positive pPassagem_Id wins and the refund id is then ignored: (70, 15) looks for ticket 15,
// while (70, 0) looks for refund 70 and can return several rows, one for each SCD item of that
// refund. Automatica is forced to 1 when the refund's remark is exactly the ticket-replacement
// text; otherwise the stored column is returned.
platform::Variant TSMDevolucao::ConsultarDevolucaoItemSCD(int32_t pDevolucaoPassagem_Id, int32_t pPassagem_Id) {
    platform::Query q(ContextoDe(*this).ConexaoMysqlLeitura());
    q.SetSQL(std::string(
                 "SELECT DevolucaoPassagem.Id As Devolucao_Id, DevolucaoPassagem.Numero As DevolucaoNumero, "
                 "DevolucaoPassagem.DataOperacao, DevolucaoPassagem.DataLiberarPagamento, Passagem.Id As Passagem_Id, "
                 "DevolucaoPassagemItem.Identificador, Passagem.Codigo, Trim(Passagem.Modelo) As Modelo, "
                 "Trim(Passagem.Serie) As Serie, Passagem.Bilhete, Passagem.NomePass As PassageiroNome, "
                 "Passagem.NumDoc As PassageiroDocumento, Embarque.Codigo As EmbarqueCodigo, Embarque.Nome As "
                 "EmbarqueNome, Desembarque.Codigo As DesembarqueCodigo, Desembarque.Nome As DesembarqueNome, "
                 "Passagem.Viagem As DataViagem, Passagem.HorPart As HoraViagem, Passagem.Poltrona, "
                 "DevolucaoPassagemItem.ValorDinheiro As Valor, AgenciaSCD.Codigo As AgenciaSCDCodigo, "
                 "AgenciaSCD.Nome As AgenciaSCDNome, AgenciaEmitente.Codigo As AgenciaEmitenteCodigo, "
                 "AgenciaEmitente.Nome As AgenciaEmitenteNome, Pessoa.Id As Agenciadora_Id, Pessoa.Nome As "
                 "AgenciadoraNome, ") +
             kColunasEmitente +
             ", Bilheteiro.Nome As BilheteiroNome, "
             "IF(DevolucaoPassagem.Obs = \"Devolução automática pela substituição de passagem\",1, "
             "DevolucaoPassagem.Automatica) As Automatica "
             "FROM DevolucaoPassagemItem "
             "JOIN DevolucaoPassagem ON DevolucaoPassagem.Id = DevolucaoPassagemItem.DevolucaoPassagem_Id "
             "JOIN DaROD.MSGPA50 As Passagem ON Passagem.Id = DevolucaoPassagemItem.MSGPA50_Id "
             "JOIN Seccionamento As Embarque ON Embarque.Codigo = Passagem.CodEmb "
             "JOIN Seccionamento As Desembarque ON Desembarque.Codigo = Passagem.Desemb "
             "JOIN Seccionamento As AgenciaSCD ON AgenciaSCD.Id = DevolucaoPassagem.Seccionamento_Id_AgenciaEmitente "
             "JOIN Seccionamento As AgenciaEmitente ON AgenciaEmitente.Codigo = Passagem.CodAgExt "
             "JOIN Usuarios ON Usuarios.IdUser = DevolucaoPassagem.Usuario_Id "
             "JOIN Pessoa As Bilheteiro ON Bilheteiro.Id = Usuarios.Pessoa_Id_Funcionario "
             "JOIN Pessoa ON Pessoa.Id = AgenciaEmitente.Pessoa_Id_Emitente " +
             kEmitente + kDocumentoSCD +
             (pPassagem_Id <= 0 ? "AND DevolucaoPassagem.Id = :Id" : "AND DevolucaoPassagemItem.MSGPA50_Id = :Id"));
    // Repeats the test that chose the SQL condition above. The two must stay the same, because
    // both conditions use the one :Id and a mismatch would compare a refund id with a ticket id.
    q.ParamByName("Id").SetAsInteger(pPassagem_Id <= 0 ? pDevolucaoPassagem_Id : pPassagem_Id);
    return ContextoDe(*this).ResultOleVariantQuery(q);
}

// Finds the receipt by the refund item's id, not by the refund or the ticket. The payments table
// is not consulted, so the data is the same before and after ConfirmarBaixaSCD.
platform::Variant TSMDevolucao::ImpressaoReciboSCD(int32_t pDevolucaoPassagemItem_Id) {
    platform::Query q(ContextoDe(*this).ConexaoMysqlLeitura());
    q.SetSQL(std::string("SELECT DevolucaoPassagem.Numero As DevolucaoNumero, Passagem.Codigo, "
                         "Trim(Passagem.Modelo) As Modelo, Trim(Passagem.Serie) As Serie, Passagem.Bilhete, "
                         "Passagem.NomePass As PassageiroNome, Passagem.NumDoc As PassageiroDocumento, "
                         "DevolucaoPassagemItem.ValorDinheiro As Valor, ") +
             kColunasEmitente +
             "FROM DevolucaoPassagemItem "
             "JOIN DevolucaoPassagem ON DevolucaoPassagem.Id = DevolucaoPassagemItem.DevolucaoPassagem_Id "
             "JOIN DaROD.MSGPA50 As Passagem ON Passagem.Id = DevolucaoPassagemItem.MSGPA50_Id " +
             kEmitente + kDocumentoSCD + "AND DevolucaoPassagemItem.Id = :Id");
    q.ParamByName("Id").SetAsInteger(pDevolucaoPassagemItem_Id);
    return ContextoDe(*this).ResultOleVariantQuery(q);
}

// A plain look without a lock: true means an unused authorisation exists at this moment and
// reserves nothing. ConfirmarAutorizacaoImpressaoSCD repeats the same condition under a lock and
// can still refuse afterwards.
bool TSMDevolucao::VerificarAutorizacaoImpressaoSCD(int32_t pPassagem_Id) {
    // Reads through the write connection, the one ConfirmarAutorizacaoImpressaoSCD uses to mark
    // authorisations as used.
    platform::Query q(ContextoDe(*this).ConexaoMysqlGravacao());
    q.SetSQL(" SELECT SCDAutorizacao.Id  FROM SCDAutorizacao  WHERE Usuario_Id_Impressao IS NULL    AND Passagem_Id = "
             ":Passagem_Id ");
    q.ParamByName("Passagem_Id").SetAsInteger(pPassagem_Id);
    q.Open();
    return !q.Eof();
}

bool TSMDevolucao::ConfirmarAutorizacaoImpressaoSCD(int32_t pPassagem_Id, TSessao& pSessao, std::string& pMsg) {
    // Runs before ResponderEmMsg, so an exception raised here leaves the method as an exception
    // instead of being turned into pMsg.
    VerificarPrincipalSessao(pSessao);
    // The authorisation is looked up and used under its row's lock: two clients reprinting
    // at once use one authorisation once.
    return ResponderEmMsg(ContextoDe(*this), "Reimpressão de SCD", "Erro ao reimprimir SCD: ", pMsg, [&](platform::Connection& c) {
        platform::Query q(&c);
        // With several unused authorisations the lowest id goes first, and a call uses up one.
        // With ids 4 and 9 open, the first reprint takes 4, the second takes 9 and the third finds
        // none and is refused.
        q.SetSQL("SELECT SCDAutorizacao.Id FROM SCDAutorizacao WHERE Usuario_Id_Impressao IS NULL AND Passagem_Id = "
                 ":Passagem_Id ORDER BY Id LIMIT 1 FOR UPDATE");
        q.ParamByName("Passagem_Id").SetAsInteger(pPassagem_Id);
        q.Open();
        if (q.Eof()) {
            pMsg = "Este documento SCD já foi impresso.";
            return false;
        }
        // Stands after the open authorisation was found under its lock and before the first write.
        // State is one of the two rules that Publish declares for this method.
        platform::escritas::Verificado(platform::rpc::rule::State);
        const int32_t autorizacao = q.Fields(0).AsInteger();
        // Filling Usuario_Id_Impressao is what uses the authorisation up, since both look-ups
        // search for rows where it is NULL.
        q.SetSQL("UPDATE SCDAutorizacao SET Usuario_Id_Impressao = :Usuario_Id_Impressao, DataHoraImpressao = "
                 ":DataHoraImpressao WHERE Id = :Id");
        q.ParamByName("Usuario_Id_Impressao").SetAsInteger(pSessao.Usuario_Id);
        q.ParamByName("DataHoraImpressao").SetAsDateTime(platform::Now());
        q.ParamByName("Id").SetAsInteger(autorizacao);
        q.ExecSQL();
        // Gets the transaction's own connection, so the history entry belongs to the same unit of
        // work as the used authorisation.
        dadosreferencia::GravarHistoricoPassagem(
            pPassagem_Id, devolucao::TextoHistorico("Operação.....: SCD Reimpressão", pSessao), &c);
        pMsg = "SCD reimpresso com sucesso.";
        return true;
    });
}

// Works as a chain of refusals followed by the writes: item and ticket match, refund not reversed,
// ticket refunded by this refund alone, not yet paid, amount equal. A refusal returns false before
// anything is written. The payment row, the cash entry, the cashback reversal and the history are
// then handed the same connection c, so they belong to one transaction.
bool TSMDevolucao::ConfirmarBaixaSCD(int32_t pDevolucaoPassagemItem_Id, int32_t pSeccionamento_Id,
                                     int32_t pPassagem_Id, Currency pValor, TSessao& pSessao, std::string& pMsg) {
    VerificarPrincipalSessao(pSessao);
    VerificarPrincipalSeccionamento(pSeccionamento_Id);
    // The document's row is locked before the earlier payment is looked for: two agencies
    // paying one document at once pay it once (the unique item of the payments is the
    // backstop).
    return ResponderEmMsg(ContextoDe(*this), "Baixa de SCD", "Erro ao baixar SCD: ", pMsg, [&](platform::Connection& c) {
        platform::Query q(&c);
        // The columns are read by position below: 0 ticket, 1 amount, 2 cashback, 3 refund, 4
        // Estornada, 5 SitBilh, 6 OutraDevolucao. A new column belongs at the end, or the indexes
        // must be moved with it. OutraDevolucao is 1 when a different confirmed refund, itself not
        // reversed, holds the same ticket.
        q.SetSQL(std::string("SELECT DevolucaoPassagemItem.MSGPA50_Id, DevolucaoPassagemItem.ValorDinheiro, "
                             "COALESCE(DevolucaoPassagemItem.ValorCashback, 0) AS ValorCashback, "
                             "DevolucaoPassagemItem.DevolucaoPassagem_Id, "
                             "EXISTS(SELECT 1 FROM DevolucaoPassagemCancel AS X WHERE X.DevolucaoPassagem_Id = "
                             "DevolucaoPassagem.Id) AS Estornada, "
                             "(SELECT TRIM(P.SitBilh) FROM DaROD.MSGPA50 AS P WHERE P.Id = "
                             "DevolucaoPassagemItem.MSGPA50_Id) AS SitBilh, "
                             "EXISTS(SELECT 1 FROM DevolucaoPassagemItem AS OI JOIN DevolucaoPassagem AS O ON O.Id = "
                             "OI.DevolucaoPassagem_Id AND O.Confirmada = 1 WHERE OI.MSGPA50_Id = "
                             "DevolucaoPassagemItem.MSGPA50_Id AND O.Id <> DevolucaoPassagem.Id AND NOT EXISTS(SELECT 1 "
                             "FROM DevolucaoPassagemCancel AS Y WHERE Y.DevolucaoPassagem_Id = O.Id)) AS OutraDevolucao "
                             "FROM DevolucaoPassagemItem "
                             "JOIN DevolucaoPassagem ON DevolucaoPassagem.Id = DevolucaoPassagemItem.DevolucaoPassagem_Id ") +
                 kDocumentoSCD + "AND DevolucaoPassagemItem.Id = :Id FOR UPDATE");
        q.ParamByName("Id").SetAsInteger(pDevolucaoPassagemItem_Id);
        q.Open();
        // The ticket named by the caller must be the item's own, because pPassagem_Id is what the
        // history entry is later written against. A mismatch gets the same answer as a missing
        // document.
        if (q.Eof() || q.Fields(0).AsInteger() != pPassagem_Id) {
            pMsg = "Documento SCD não encontrado.";
            return false;
        }
        // Copied out now because q is given a new statement further down, after which the locked
        // row's fields can no longer be read.
        const Currency valor = q.Fields(1).AsCurrency();
        const Currency cashback = q.Fields(2).AsCurrency();
        const int32_t devolucao = q.Fields(3).AsInteger();
        // Only a ticket the refund's confirmation refunded is paid: its refund stands, the ticket
        // is refunded and no other standing refund holds it (an item slipped into a confirmed
        // refund, or a refund reversed since, pays nothing).
        if (q.Fields(4).AsInteger() == 1) {
            pMsg = "Devolução estornada: o documento SCD não pode ser baixado.";
            return false;
        }
        // A NULL status, as when the ticket row is not found, is read as an empty text. That
        // differs from "D", so the document is refused.
        if ((q.Fields(5).IsNull() ? std::string() : q.Fields(5).AsString()) != "D" || q.Fields(6).AsInteger() == 1) {
            pMsg = "A passagem do documento SCD não foi devolvida por esta devolução: o documento não pode ser baixado.";
            return false;
        }
        // Runs after the FOR UPDATE read, so a second agency that waited for the lock sees the
        // payment the first one recorded.
        q.SetSQL("SELECT Id FROM DevolucaoPassagemBaixaSCD WHERE DevolucaoPassagemItem_Id = :Id ");
        q.ParamByName("Id").SetAsInteger(pDevolucaoPassagemItem_Id);
        q.Open();
        if (!q.Eof()) {
            pMsg = "Este documento SCD já foi baixado.";
            return false;
        }
        platform::escritas::Verificado(platform::rpc::rule::State);
        // The comparison is exact: for a document of 120.00, 119.99 is refused. Past this point
        // pValor and the stored amount are equal, so the payment row and the cash entry carry the
        // document's amount.
        if (pValor != valor) {
            pMsg = "Valor informado difere do valor do documento SCD.";
            return false;
        }
        q.SetSQL("INSERT INTO DevolucaoPassagemBaixaSCD (Seccionamento_Id, DevolucaoPassagemItem_Id, Usuario_Id, Valor, "
                 "DataBaixa) VALUES (:Seccionamento_Id, :DevolucaoPassagemItem_Id, :Usuario_Id, :Valor, :DataBaixa) ");
        q.ParamByName("Seccionamento_Id").SetAsInteger(pSeccionamento_Id);
        q.ParamByName("DevolucaoPassagemItem_Id").SetAsInteger(pDevolucaoPassagemItem_Id);
        q.ParamByName("Usuario_Id").SetAsInteger(pSessao.Usuario_Id);
        q.ParamByName("Valor").SetAsCurrency(pValor);
        // The payment is dated by the paying agency's clock, and the time of day is dropped.
        q.ParamByName("DataBaixa").SetAsDate(platform::DateOf(dadosreferencia::DataHoraSeccionamento(*ContextoDe(*this).ConexaoMysqlGravacao(), pSeccionamento_Id)));
        q.ExecSQL();
        // The document's money leaves the paying agent's cash.
        movimentosvenda::LancarSaidaDeDevolucaoNoCaixa(c, pSessao.Seccionamento_Codigo, pSeccionamento_Id,
                                                       pSessao.Usuario_Id, devolucao, pValor);
        // The cashback of an SCD refund, left alone when it was confirmed, goes back now.
        if (cashback > Currency())
            TSMCashBack::EstornarCashbackNaConexao(c, devolucao, pSeccionamento_Id, pSessao.Usuario_Id);
        dadosreferencia::GravarHistoricoPassagem(pPassagem_Id,
                                                 devolucao::TextoHistorico("Operação.....: SCD Baixado", pSessao), &c);
        pMsg = "SCD baixado com sucesso.";
        return true;
    });
}

// Adds what the ticket's payments can still give back into four totals by kind, compared in upper
// case. A Pix of 30 and a Dinheiro of 20, for instance, give a ValorDinheiro of 50. A payment
// whose kind matches none of the four groups is left out of the totals.
void TSMDevolucao::ConsultarPagamentosDisponiveis(int32_t pPassagem_Id, Currency& ValorDinheiro, Currency& ValorCredito,
                                                  Currency& ValorCashback, Currency& ValorCarteiraDigital) {
    // The out parameters are reset first, since the loop adds to them and a ticket without
    // payments must answer four zeros.
    ValorDinheiro = ValorCredito = ValorCashback = ValorCarteiraDigital = Currency();
    try {
        for (const auto& p : devolucao::PagamentosDisponiveis(*ContextoDe(*this).ConexaoMysqlLeitura(), pPassagem_Id)) {
            const std::string k = platform::UpperCase(p.Tipo);
            // An empty kind must be skipped here: find of an empty text succeeds at position 0, so
            // it would be counted as cash by the list test below.
            if (k.empty()) continue;
            // Credit card is tested first and by equality. Debit card, cash and Pix share one
            // total and are looked up inside a comma-separated list, as is the digital wallet.
            if (k == platform::UpperCase("Cartão de crédito")) ValorCredito += p.Disponivel;
            else if (platform::UpperCase("Cartão de débito,Dinheiro,Pix").find(k) != std::string::npos)
                ValorDinheiro += p.Disponivel;
            else if (platform::UpperCase("Carteira digital").find(k) != std::string::npos)
                ValorCarteiraDigital += p.Disponivel;
            else if (k == platform::UpperCase("Cashback")) ValorCashback += p.Disponivel;
        }
    } catch (const std::exception& e) {
        throw platform::Exception("Erro ao verificar total de pagamento a devolver disponível: " + platform::MessageOf(e));
    }
}
