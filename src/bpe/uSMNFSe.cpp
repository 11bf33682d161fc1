// uSMNFSe: see the header.
#include "bpe/uSMNFSe.h"

#include "base/uTipo_Email.h"
#include "bpe/uSMBPeAcesso.h"
#include "host/uDonoVenda.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "platform/core/Exception.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"

// Serves the invoice request data of a ticket to remote callers: one published method reads it,
// the other changes the customer's details. Both work on the connection that
// bpe_modulo::Gravacao() gives. The read joins the requests of a ticket to two invoice tables and
// merges the halves into one result. The change first looks up the ticket behind the request and
// checks its owner, then runs a single UPDATE in a transaction that is tried again on a lock
// conflict.
void TSMNFSe::Publish(platform::rpc::MethodTable<TSMNFSe>& t) {
    namespace rule = platform::rpc::rule;
    t.Publish("AlterarDadosNFSe", &TSMNFSe::AlterarDadosNFSe, {"Dados"})
        .Writes(rule::Owner, "the invoice request's ticket is the operator's agency's (CodAgExt or its sale's "
                             "agencies); a request without a ticket is refused");
    t.Publish("CarregarDadosNFSePorPassagem", &TSMNFSe::CarregarDadosNFSePorPassagem, {"iPassagem_Id"}).Reads();
}

// Both joins are inner joins, so a request whose NFSe_Id matches neither invoice table gives no
// row.
platform::Variant TSMNFSe::CarregarDadosNFSePorPassagem(int32_t iPassagem_Id) {
    auto q = std::make_unique<platform::Query>(bpe_modulo::Gravacao());
    const char* const pedido =
        "SELECT v.Id AS VendaPassagemNFSe_Id, v.Venda_Id, v.MSGPA50_Id, v.NFSe_Id, v.TipoNota, n.Situacao, %s "
        "v.Nome, %s v.TipoPessoa, v.CPF_CNPJ, v.Email, v.Telefone, v.UF, v.Localidade, v.Logradouro, v.Numero, "
        "v.Complemento, v.Bairro, v.CEP FROM VendaPassagemNFSe v JOIN %s n ON n.Id = v.NFSe_Id "
        "WHERE v.MSGPA50_Id = :Passagem";
    // Each replace takes the first %s still left, so the arguments fill the markers in the order
    // reason, dates, table. This holds only while no inserted text contains %s itself.
    auto select = [&](const char* motivo, const char* datas, const char* tabela) {
        std::string s = pedido;
        s.replace(s.find("%s"), 2, motivo);
        s.replace(s.find("%s"), 2, datas);
        s.replace(s.find("%s"), 2, tabela);
        return s;
    };
    // UNION pairs columns by position, so both halves must list the same fields in the same order;
    // the aliases give the second table's columns the names of the first. Rows equal in every
    // column are merged.
    q->SetSQL(select("n.SituacaoMotivo,",
                     "n.DataRegistro, n.DataCompetencia, n.DataUltimaTentativa, n.LinkPDF, n.XML,", "NFSe") +
              " UNION " +
              select("n.Motivo_Situacao AS SituacaoMotivo,",
                     "n.Data_Registro AS DataRegistro, n.Data_Competencia AS DataCompetencia, "
                     "n.Data_Ultima_Tentativa AS DataUltimaTentativa, n.Link_PDF AS LinkPDF, n.XML,",
                     "Kamais.NFSe"));
    q->ParamByName("Passagem").SetAsInteger(iPassagem_Id);
    q->Open();
    return Servidor().ResultOleVariantQuery(*q);
}

// Failures leave as exceptions, so the result is true whenever the method returns, even when the
// id matched no row.
bool TSMNFSe::AlterarDadosNFSe(TNFSeDados& Dados) {
    platform::Connection& c = *bpe_modulo::Gravacao();
    // The request names a ticket: on TCP it must be one of the caller's agency.
    {
        platform::escritas::Verificado(platform::rpc::rule::Owner);
        platform::Query q(&c);
        q.SetSQL("SELECT MSGPA50_Id FROM VendaPassagemNFSe WHERE Id = :Id");
        q.ParamByName("Id").SetAsInteger(Dados.VendaPassagemNFSe_Id);
        q.Open();
        // An unknown id skips the owner check, and the UPDATE below then matches nothing.
        if (!q.IsEmpty()) {
            // A request that names no ticket has no owner to tell: refused on TCP.
            if (q.Fields(0).IsNull()) {
                if (SessaoVinculadaAoPrincipal()) throw platform::Exception(kMsgVendaOutroSeccionamento);
            } else {
                VerificarPassagemDoPrincipal(c, q.Fields(0).AsInteger());
            }
        }
    }
    platform::RetryOnLockConflict("Alteração dos dados do cliente da NFS-e", [&] {
        // The transaction and the query are created inside the lambda, so each attempt starts
        // afresh with all its parameters set again.
        platform::Transaction t(c);  // a failure to start passes out unchanged
        try {
            platform::Query q(&c);
            q.SetSQL("UPDATE VendaPassagemNFSe SET TipoPessoa = :TipoPessoa, CPF_CNPJ = :CPF_CNPJ, Nome = :Nome, "
                     "Email = :Email, Telefone = :Telefone, Logradouro = :Logradouro, Numero = :Numero, "
                     "Complemento = :Complemento, UF = :UF, Localidade = :Localidade, Bairro = :Bairro, CEP = :CEP "
                     "WHERE Id = :Id");
            q.ParamByName("TipoPessoa").SetAsString(Dados.TipoPessoa);
            q.ParamByName("CPF_CNPJ").SetAsString(Dados.CPF_CNPJ);
            q.ParamByName("Nome").SetAsString(Dados.Nome);
            q.ParamByName("Email").SetAsString(Dados.Email);
            q.ParamByName("Telefone").SetAsString(Dados.Telefone);
            q.ParamByName("Logradouro").SetAsString(Dados.Logradouro);
            q.ParamByName("Numero").SetAsString(Dados.Numero);
            q.ParamByName("Complemento").SetAsString(Dados.Complemento);
            q.ParamByName("UF").SetAsString(Dados.UF);
            q.ParamByName("Localidade").SetAsString(Dados.Localidade);
            q.ParamByName("Bairro").SetAsString(Dados.Bairro);
            q.ParamByName("CEP").SetAsString(Dados.CEP);
            q.ParamByName("Id").SetAsInteger(Dados.VendaPassagemNFSe_Id);
            q.ExecSQL();
            // The commit stands inside the try, so an error raised by it is sorted in the same way
            // as one from the UPDATE.
            t.Commit();
        } catch (const std::exception& e) {
            // The level rolls back as it goes.
            if (platform::IsLockConflict(e)) throw;
            // Only errors other than lock conflicts get the message prefix; a conflict is rethrown
            // as it came, so that the retry around this block can still recognise it.
            throw platform::Exception(std::string("Erro ao atualizar dados do cliente: ") + e.what());
        }
    });
    return true;
}
