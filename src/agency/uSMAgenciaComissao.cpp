// uSMAgenciaComissao: commissions of partner agencies. The database procedure works the
// commissions of a day out; the server shows them, records the accepted packet as
// processing runs, movements and agency marks, completes the marks of partner agencies
// a run missed, lists movements and pays them against a partner-closing day.
#include <string>
#include <vector>

#include "agency/uAgenciaSql.h"
#include "agency/uSMAgencia.h"
#include "base/KaDialogs.h"
#include "host/uContextoChamada.h"
#include "host/uPrincipal.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/EscritasVistas.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Module.h"

using platform::Currency;
using platform::FieldType;
using platform::Variant;

namespace {

// One column of the packet. ProcessarComissaoMovimento uses the list twice, to define the table
// and to copy each row, so a new column needs an entry here and an alias of the same name in the
// SELECT.
struct TCampoComissao {
    const char* nome;
    // Also decides how a value is copied: integer, currency and date have their own cases, and
    // another type is copied as text.
    FieldType tipo;
    // Length of a text field, used both to define it and to cut the value to it; 0 for the other
    // types.
    int tamanho;
};

// The commission packet, in the client's order.
const TCampoComissao kCamposComissao[] = {
    {"Empresa_Id", FieldType::Integer, 0},        {"Empresa_Nome", FieldType::String, 50},
    {"Seccionamento_Id", FieldType::Integer, 0},  {"Seccionamento_Codigo", FieldType::String, 4},
    {"Seccionamento_Nome", FieldType::String, 50}, {"TipoOperacao", FieldType::String, 20},
    {"DataOperacao", FieldType::DateTime, 0},     {"Passagem_Id", FieldType::Integer, 0},
    {"Passagem_Codigo", FieldType::String, 5},    {"Passagem_Modelo", FieldType::String, 10},
    {"Passagem_Serie", FieldType::String, 5},     {"Passagem_Bilhete", FieldType::String, 10},
    {"Passagem_Tipo", FieldType::String, 2},      {"Passagem_Descricao", FieldType::String, 30},
    {"Comissao_Id", FieldType::Integer, 0},       {"Comissao_Descricao", FieldType::String, 50},
    {"DeduzirIcms", FieldType::String, 10},       {"TipoCalculo", FieldType::String, 20},
    {"TipoRegra", FieldType::String, 20},         {"ValorRegra", FieldType::Currency, 0},
    {"ValorTarifa", FieldType::Currency, 0},      {"ValorAdicionais", FieldType::Currency, 0},
    {"ValorTaxas", FieldType::Currency, 0},       {"ValorIcms", FieldType::Currency, 0},
    {"ValorBaseCalculo", FieldType::Currency, 0}, {"ValorComissao", FieldType::Currency, 0},
};

// Sorts agencies by name, whereas the query that fills the table sorts them by Id.
const char* kIndiceComissao = "Empresa_Id;Seccionamento_Nome;DataOperacao;Passagem_Id";

}  // namespace

// Gives a preview and writes none of the commission tables itself: it calls the procedure for one
// day, reads the rows it left and packs them. The accepted packet comes back through
// RegistrarComissaoMovimento.
Variant TSMAgencia::ProcessarComissaoMovimento(int32_t pSeccionamento_Id, TDateTime DataFechamento) {
    try {
        platform::MemTable t;
        for (const TCampoComissao& c : kCamposComissao) t.AddFieldDef(c.nome, c.tipo, c.tamanho);
        t.CreateDataSet();
        // The index is defined and selected before the first row is added, so the rows are ordered
        // by it and not by their arrival.
        t.AddIndex({"Indice", kIndiceComissao, "", false});
        t.SetIndexName("Indice");

        auto q = ContextoDe(*this).CriarADQueryLeitura();
        // The procedure and the table read afterwards share one name, so the call has to come
        // before the SELECT. Both run through the same query object.
        q->SetSQL("CALL Proc_ProcessarComissao(:Seccionamento_Id, :DataFechamentoInicial, :DataFechamentoFinal);");
        // An agency of 0 is passed to the procedure as NULL, not as the number 0.
        if (pSeccionamento_Id != 0)
            q->ParamByName("Seccionamento_Id").SetAsInteger(pSeccionamento_Id);
        else
            q->ParamByName("Seccionamento_Id").Clear(FieldType::Integer);
        // The same day goes in as start and end, so the procedure is asked for a single day
        // without a time of day.
        q->ParamByName("DataFechamentoInicial").SetAsDate(platform::DateOf(DataFechamento));
        q->ParamByName("DataFechamentoFinal").SetAsDate(platform::DateOf(DataFechamento));
        q->ExecSQL();
        // The aliases must match the 26 names in kCamposComissao, since the copy looks each one
        // up. The joins are inner, so a result without its company, agency, ticket, ticket type or
        // commission is left out. DeduzirIcms travels as 'Sim' or 'Não' and is turned back into 1
        // or 0 when the packet is registered.
        q->SetSQL(
            "SELECT R.Empresa_Id, IFNULL(Emp.NomeUsual, Emp.Nome) AS Empresa_Nome, R.Seccionamento_Id, S.Codigo AS "
            "Seccionamento_Codigo, S.Nome AS Seccionamento_Nome, R.TipoOperacao, R.DataOperacao, R.Passagem_Id, "
            "Passagem.Codigo AS Passagem_Codigo, TRIM(Passagem.Modelo) AS Passagem_Modelo, TRIM(Passagem.Serie) AS "
            "Passagem_Serie, Passagem.Bilhete AS Passagem_Bilhete, Passagem.TipoBilh AS Passagem_Tipo, "
            "TB.Descricao AS Passagem_Descricao, R.Comissao_Id, C.Descricao AS Comissao_Descricao, "
            "IF(R.DeduzirIcms = 1, 'Sim', 'Não') AS DeduzirIcms, R.TipoCalculo, R.TipoRegra, R.ValorRegra, "
            "R.ValorTarifa, R.ValorAdicionais, R.ValorTaxas, R.ValorIcms, R.ValorBaseCalculo, R.ValorComissao "
            "FROM Proc_ProcessarComissao R JOIN VRK.Pessoa Emp ON Emp.Id = R.Empresa_Id "
            "JOIN VRK.Seccionamento S ON S.Id = R.Seccionamento_Id "
            "JOIN DaROD.MSGPA50 AS Passagem ON Passagem.Id = R.Passagem_Id "
            "JOIN VRK.TipoBilhete TB ON TB.Codigo = Passagem.TipoBilh "
            "JOIN VRK.Comissao C ON C.Id = R.Comissao_Id "
            "ORDER BY R.Empresa_Id, R.Seccionamento_Id, R.DataOperacao, R.Passagem_Id");
        q->Open();
        for (; !q->Eof(); q->Next()) {
            t.Append();
            for (const TCampoComissao& c : kCamposComissao) {
                const platform::Field& de = q->FieldByName(c.nome);
                // A NULL leaves the target field unset, so a missing amount does not turn into 0.
                if (de.IsNull()) continue;
                platform::Field& para = t.FieldByName(c.nome);
                switch (c.tipo) {
                    case FieldType::Integer: para.SetAsInteger(de.AsInteger()); break;
                    case FieldType::Currency: para.SetAsCurrency(de.AsCurrency()); break;
                    case FieldType::DateTime: para.SetAsDateTime(de.AsDateTime()); break;
                    // A text longer than its column is cut: an agency name of 60 characters keeps
                    // the first 50.
                    default: para.SetAsString(platform::CharSubstr(de.AsString(), 0, size_t(c.tamanho))); break;
                }
            }
            t.Post();
        }
        t.First();
        return Variant(std::shared_ptr<const platform::DataPacket>(platform::DataPacket::FromMemTable(t)));
    } catch (const std::exception& e) {
        // A lock conflict goes on unchanged, so a caller can still recognise it with
        // IsLockConflict; other errors become a remote error with a prefix.
        if (platform::IsLockConflict(e)) throw;
        RaiseRemoteError(std::string("Erro ao processar e gerar as comissões: ") + e.what());
    }
}

// Writes the accepted preview in one transaction: a run per stretch of equal days, a movement per
// row and an agency mark per row. Failures do not leave as exceptions; the result is false and the
// text is in MsgRetorno.
bool TSMAgencia::RegistrarComissaoMovimento(const Variant& ComissaoMovimento, const TSessao& Sessao,
                                            std::string& MsgRetorno) {
    // The catch block appends to the text, so an earlier message of the caller has to go first.
    MsgRetorno.clear();
    try {
        // Inside the try, so a refused session or role also comes back as false with a message.
        VerificarPrincipalSessao(Sessao);
        // The amounts come from the back office's accepted preview: no agency records its
        // own commissions.
        ExigirAdministradorDeUsuarios();
        platform::MemTable linhas;
        // An empty value or one of another type leaves `linhas` inactive; the check inside the
        // transaction then reports that no record was found.
        if (!ComissaoMovimento.IsEmpty() && ComissaoMovimento.Type() == platform::VarType::Packet)
            platform::DataPacket::FromVariant(ComissaoMovimento)->LoadIntoMemTable(linhas);
        platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
        // The block may run again after a conflict. The run id, the flag and the previous day are
        // therefore declared inside it and start afresh, while `linhas` is loaded once outside and
        // rewound by First().
        platform::RetryTransaction(c, "RegistrarComissaoMovimento", [&](platform::Connection& conexao) {
            if (!linhas.Active() || linhas.RecordCount() == 0) throw platform::Exception("Nenhum registro encontrado.");
            platform::Query q(&conexao);
            int64_t processamento = 0;
            // Makes the first row open a run whatever its date is, because `anterior` holds no day
            // yet.
            bool primeira = true;
            platform::TDateTime anterior;
            for (linhas.First(); !linhas.Eof(); linhas.Next()) {
                // The time is dropped, so rows of 08:00 and 17:00 on one day compare as equal.
                const platform::TDateTime dia = platform::DateOf(linhas.FieldByName("DataOperacao").AsDateTime());
                // Consecutive rows of one day share a run; a day met again opens another.
                if (primeira || dia.Value != anterior.Value) {
                    // Days in the order 5, 5, 6, 5 open three runs, since just the previous row's
                    // day is compared. The packet's row order therefore decides how many runs
                    // arise.
                    q.SetSQL(
                        "INSERT INTO VRK.ComissaoProcessamento (Usuario_Id, DataMovimento) VALUES (:Usuario_Id, "
                        ":DataMovimento) ");
                    q.ParamByName("Usuario_Id").SetAsInteger(Sessao.Usuario_Id);
                    q.ParamByName("DataMovimento").SetAsDateTime(dia);
                    q.ExecSQL();
                    // Has to be read right after this insert; the movement insert below would
                    // replace the value.
                    processamento = conexao.LastInsertId();
                    primeira = false;
                    anterior = dia;
                }
                q.SetSQL(
                    "INSERT INTO VRK.ComissaoMovimento (Usuario_Id, Empresa_Id, Seccionamento_Id, Passagem_Id, "
                    "Comissao_Id, Tipo, DeduzirICMS, TipoCalculo, ValorBaseCalculo, TipoRegra, ValorRegra, "
                    "ValorComissao, Consolidado, DataMovimento) VALUES (:Usuario_Id, :Empresa_Id, :Seccionamento_Id, "
                    ":Passagem_Id, :Comissao_Id, :Tipo, :DeduzirICMS, :TipoCalculo, :ValorBaseCalculo, :TipoRegra, "
                    ":ValorRegra, :ValorComissao, :Consolidado, :DataMovimento)");
                // The user is taken from the session checked above, not from the packet.
                q.ParamByName("Usuario_Id").SetAsInteger(Sessao.Usuario_Id);
                for (const char* campo : {"Empresa_Id", "Seccionamento_Id", "Passagem_Id", "Comissao_Id"})
                    q.ParamByName(campo).SetAsInteger(linhas.FieldByName(campo).AsInteger());
                q.ParamByName("Tipo").SetAsString(linhas.FieldByName("TipoOperacao").AsString());
                // Reverses the text of the preview: "sim" in any letter case gives 1, and
                // everything else, an empty text included, gives 0.
                q.ParamByName("DeduzirICMS")
                    .SetAsInteger(platform::LowerCase(linhas.FieldByName("DeduzirIcms").AsString()) == "sim" ? 1 : 0);
                q.ParamByName("TipoCalculo").SetAsString(linhas.FieldByName("TipoCalculo").AsString());
                q.ParamByName("TipoRegra").SetAsString(linhas.FieldByName("TipoRegra").AsString());
                for (const char* campo : {"ValorBaseCalculo", "ValorRegra", "ValorComissao"})
                    q.ParamByName(campo).SetAsCurrency(linhas.FieldByName(campo).AsCurrency());
                // A movement starts as open. ComissaoMovimentoRegistrarValorPago sets 1 once the
                // commission is paid in full, and VerificarComissaoMovimento lists those still at
                // 0.
                q.ParamByName("Consolidado").SetAsInteger(0);
                q.ParamByName("DataMovimento").SetAsDate(dia);
                q.ExecSQL();
                // Marks the agency as covered by this run. An agency with three rows gets three
                // marks; ExisteProcessamentoComissao does not mind, as it asks whether a mark is
                // present and not how many there are.
                if (processamento > 0) {
                    q.SetSQL(
                        "INSERT INTO VRK.ComissaoProcessamentoSeccionamento (ComissaoProcessamento_Id, "
                        "Seccionamento_Id) VALUES (:Processamento, :Seccionamento_Id)");
                    q.ParamByName("Processamento").SetAsLargeInt(processamento);
                    q.ParamByName("Seccionamento_Id").SetAsInteger(linhas.FieldByName("Seccionamento_Id").AsInteger());
                    q.ExecSQL();
                }
            }
        });
        return true;
    } catch (const std::exception& e) {
        // The caller gets the text and the kind of failure; the trace stays in the server.
        MsgRetorno += std::string(e.what()) + " Exception";
        return false;
    }
}

// Does more than ask: for each day it finds partner agencies, those with a GlobusCodigoParceiro,
// that have no mark, and adds them to the day's latest run. It returns true or throws; pMsg is
// merely cleared.
bool TSMAgencia::ExisteProcessamentoComissao(int32_t pSeccionamento_Id, TDateTime pDataInicial, TDateTime pDataFinal,
                                             std::string& pMsg) {
    pMsg.clear();
    ExigirAdministradorDeUsuarios();
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    const double fim = platform::DateOf(pDataFinal).Value;
    // Steps through whole days with both ends included: from the 1st to the 3rd makes three
    // passes. If the start lies after the end, nothing runs and the result is true.
    for (double dia = platform::DateOf(pDataInicial).Value; dia <= fim; dia += 1) {
        const platform::TDateTime d(dia);
        // The ids are collected first and the query goes out of scope, so no result is open on the
        // connection when the transactions below use it.
        std::vector<int32_t> agencias;
        {
            platform::Query q(&c);
            // An agency of 0 means all partner agencies. The exact match on DataMovimento works
            // because runs are stored with the day alone and `d` has no time either.
            q.SetSQL(
                "SELECT S.Id FROM VRK.Seccionamento S WHERE S.GlobusCodigoParceiro IS NOT NULL AND ((S.Id = "
                ":Seccionamento_Id) OR (:Seccionamento_Id = 0)) AND S.Id NOT IN (SELECT M.Seccionamento_Id FROM "
                "VRK.ComissaoProcessamentoSeccionamento M JOIN VRK.ComissaoProcessamento CP ON CP.Id = "
                "M.ComissaoProcessamento_Id WHERE CP.DataMovimento = :DataMovimento) ORDER BY S.Id");
            q.ParamByName("Seccionamento_Id").SetAsInteger(pSeccionamento_Id);
            q.ParamByName("DataMovimento").SetAsDateTime(d);
            q.Open();
            for (; !q.Eof(); q.Next()) agencias.push_back(q.Fields(0).AsInteger());
        }
        for (int32_t agencia : agencias) {
            try {
                // Each agency has its own transaction, so an error at the third one leaves the
                // first two marked. A repeated call picks up just the rest, because the query
                // above skips agencies that have a mark.
                platform::RetryTransaction(c, "ExisteProcessamentoComissao", [&](platform::Connection& conexao) {
                    platform::Query q(&conexao);
                    // The highest Id is the latest run of the day. A day without a run raises an
                    // error, which ends the whole method, later days included; it gets this far
                    // just when an agency lacks its mark.
                    q.SetSQL("SELECT * FROM VRK.ComissaoProcessamento WHERE DataMovimento = :DataMovimento ORDER BY "
                             "Id DESC LIMIT 1");
                    q.ParamByName("DataMovimento").SetAsDateTime(d);
                    q.Open();
                    if (q.Eof()) throw platform::Exception("Não existe comissão processada");
                    const int32_t processamento = q.FieldByName("Id").AsInteger();
                    q.Close();
                    // Takes the time of the run's last mark, so the added one carries the same
                    // DataHoraRegistro as a mark already there. A run without marks has no time to
                    // copy and is refused with the same message.
                    q.SetSQL(
                        "SELECT DataHoraRegistro FROM VRK.ComissaoProcessamentoSeccionamento WHERE "
                        "ComissaoProcessamento_Id = :Id ORDER BY Id DESC LIMIT 1");
                    q.ParamByName("Id").SetAsInteger(processamento);
                    q.Open();
                    if (q.Eof()) throw platform::Exception("Não existe comissão processada");
                    const platform::TDateTime registro = q.Fields(0).AsDateTime();
                    q.Close();
                    try {
                        q.SetSQL(
                            "INSERT INTO VRK.ComissaoProcessamentoSeccionamento (ComissaoProcessamento_Id, "
                            "Seccionamento_Id, DataHoraRegistro) VALUES (:Processamento, :Seccionamento, :Registro)");
                        q.ParamByName("Processamento").SetAsInteger(processamento);
                        q.ParamByName("Seccionamento").SetAsInteger(agencia);
                        q.ParamByName("Registro").SetAsDateTime(registro);
                        q.ExecSQL();
                    } catch (const std::exception& e) {
                        // A conflict has to reach RetryTransaction in its own form; wrapped in the
                        // message below, it could no longer be told from an ordinary failure.
                        if (platform::IsLockConflict(e)) throw;
                        throw platform::Exception(
                            std::string("Problemas ao inserir comissão processamento do seccionamento: ") + e.what());
                    }
                });
            } catch (const std::exception& e) {
                // Reached once RetryTransaction has given up. A remaining conflict keeps its type,
                // and other errors are passed on as a platform exception with the same text.
                if (platform::IsLockConflict(e)) throw;
                throw platform::Exception(e.what());
            }
        }
    }
    return true;
}

// Statement of movements between two days, both included, paid and unpaid alike. An Id of 0 leaves
// out the company or agency condition.
Variant TSMAgencia::ConsultarComissaoMovimento(int32_t pEmpresa_Id, int32_t pSeccionamento_Id,
                                               TDateTime DataFechamentoInicial, TDateTime DataFechamentoFinal) {
    return agencia::ComPrefixo("Erro ao consultar o extrato do fechamento de comissão: ", [&] {
        auto q = ContextoDe(*this).CriarADQueryGravacao();
        // The same `!= 0` tests decide here which conditions enter the text and below which
        // parameters are bound. They must stay in step, or a parameter would be bound that the
        // text lacks, or the reverse.
        q->SetSQL(SqlConsultarComissaoMovimento(pEmpresa_Id != 0, pSeccionamento_Id != 0));
        q->ParamByName("DataIni").SetAsDate(platform::DateOf(DataFechamentoInicial));
        q->ParamByName("DataFim").SetAsDate(platform::DateOf(DataFechamentoFinal));
        if (pEmpresa_Id != 0) q->ParamByName("Empresa").SetAsInteger(pEmpresa_Id);
        if (pSeccionamento_Id != 0) q->ParamByName("Seccionamento").SetAsInteger(pSeccionamento_Id);
        return ContextoDe(*this).ResultOleVariantMasterQuery(*q);
    });
}

std::string TSMAgencia::SqlConsultarComissaoMovimento(bool comEmpresa, bool comSeccionamento) {
    // Pg adds up the payments per movement before the join, so payments of 10 and 15 give one row
    // with ValorComissaoPago 25, and a movement without payments shows 0. Ticket type and
    // commission are LEFT joins, so a missing description does not hide a movement. DataOperacao
    // here is the day of registration, while the period filter works on DataMovimento. The order
    // by company and agency Id keeps the rows of an agency together.
    return std::string(
               "SELECT M.Empresa_Id, IFNULL(Emp.NomeUsual, Emp.Nome) AS Empresa_Nome, CONCAT(PE.Codigo, ' - ', "
               "IFNULL(Emp.NomeUsual, Emp.Nome)) AS Empresa, M.Seccionamento_Id, S.Codigo AS Seccionamento_Codigo, "
               "S.Nome AS Seccionamento_Nome, CONCAT(S.Codigo, ' - ', S.Nome) AS Emissor, M.Passagem_Id, "
               "Passagem.Codigo AS Passagem_Codigo, TRIM(Passagem.Modelo) AS Passagem_Modelo, TRIM(Passagem.Serie) "
               "AS Passagem_Serie, Passagem.Bilhete AS Passagem_Bilhete, Passagem.TipoBilh AS Passagem_Tipo, "
               "TB.Descricao AS Passagem_Descricao, M.Comissao_Id, C.Descricao AS Comissao_Descricao, M.Tipo AS "
               "TipoOperacao, DATE(M.DataHoraRegistro) AS DataOperacao, DATE(M.DataMovimento) AS DataMovimento, "
               "IF(M.DeduzirICMS = 1, 'Sim', 'Não') AS DeduzirIcms, M.TipoCalculo, M.ValorBaseCalculo, M.TipoRegra, "
               "M.ValorRegra, M.ValorComissao, IFNULL(Pg.Valor, 0) AS ValorComissaoPago "
               "FROM VRK.ComissaoMovimento M "
               "JOIN VRK.Pessoa Emp ON Emp.Id = M.Empresa_Id "
               "JOIN VRK.PessoaEmpresa PE ON PE.Pessoa_Id = M.Empresa_Id "
               "JOIN VRK.Seccionamento S ON S.Id = M.Seccionamento_Id "
               "JOIN DaROD.MSGPA50 AS Passagem ON Passagem.Id = M.Passagem_Id "
               "LEFT JOIN VRK.TipoBilhete TB ON TB.Codigo = Passagem.TipoBilh "
               "LEFT JOIN VRK.Comissao C ON C.Id = M.Comissao_Id "
               "LEFT JOIN (SELECT ComissaoMovimento_Id, SUM(Valor) AS Valor FROM VRK.ComissaoMovimentoPagamento "
               "GROUP BY ComissaoMovimento_Id) Pg ON Pg.ComissaoMovimento_Id = M.Id "
               "WHERE M.DataMovimento BETWEEN :DataIni AND :DataFim") +
           (comEmpresa ? " AND M.Empresa_Id = :Empresa" : "") +
           (comSeccionamento ? " AND M.Seccionamento_Id = :Seccionamento" : "") +
           " ORDER BY M.Empresa_Id, M.Seccionamento_Id, M.DataHoraRegistro, M.Passagem_Id";
}

// Lists what is still open up to and including the day, so movements of earlier days come along.
// Here an Id takes effect just when above 0; zero and negative numbers both leave the filter out.
Variant TSMAgencia::VerificarComissaoMovimento(int32_t pEmpresa_Id, int32_t pSeccionamento_Id,
                                               TDateTime DataFechamento) {
    return agencia::ComPrefixo("Erro ao consultar a comissão: ", [&] {
        auto q = ContextoDe(*this).CriarADQueryGravacao();
        // Partly paid movements stay in the list because Consolidado is still 0; the caller gets
        // the amount left as ValorComissao minus ValorPago, as 100 with 30 paid leaves 70. The
        // smallest commissions come first.
        q->SetSQL(std::string("SELECT M.Id, M.Consolidado, M.ValorComissao, IFNULL((SELECT SUM(Pg.Valor) FROM "
                              "VRK.ComissaoMovimentoPagamento Pg WHERE Pg.ComissaoMovimento_Id = M.Id), 0) AS ValorPago "
                              "FROM VRK.ComissaoMovimento M WHERE M.Consolidado = 0 AND DATE(M.DataMovimento) <= "
                              ":Data") +
                  (pEmpresa_Id > 0 ? " AND M.Empresa_Id = :Empresa" : "") +
                  (pSeccionamento_Id > 0 ? " AND M.Seccionamento_Id = :Seccionamento" : "") +
                  " ORDER BY M.ValorComissao");
        q->ParamByName("Data").SetAsDate(platform::DateOf(DataFechamento));
        // Repeats the conditions used to build the text, so that a parameter is bound exactly when
        // its clause is there.
        if (pEmpresa_Id > 0) q->ParamByName("Empresa").SetAsInteger(pEmpresa_Id);
        if (pSeccionamento_Id > 0) q->ParamByName("Seccionamento").SetAsInteger(pSeccionamento_Id);
        return ContextoDe(*this).ResultOleVariantMasterQuery(*q);
    });
}

// Records one payment, in part or in full, of a movement against a day of a partner closing.
// Reading what is left, checking the amount, inserting and closing the movement all happen in one
// transaction, because the check holds just as long as the movement stays locked.
void TSMAgencia::ComissaoMovimentoRegistrarValorPago(int32_t pComissaoMovimento_Id, int32_t pFechamentoParceiroItem_Id,
                                                     int32_t pUsuario_Id, Currency pComissaoValorAPagar) {
    // Stands before the try, so an error raised here is neither logged nor given the commission
    // prefix.
    VerificarPrincipalUsuario(pUsuario_Id);
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    try {
        platform::RetryTransaction(c, "ComissaoMovimentoRegistrarValorPago", [&](platform::Connection& conexao) {
            platform::Query q(&conexao);
            // Payments of one movement made at once wait for each other here, so the last of
            // them sees the others' amounts: together they never pay more than the commission.
            q.SetSQL("SELECT M.ValorComissao, M.Seccionamento_Id, (SELECT IFNULL(SUM(Pg.Valor), 0) FROM "
                     "VRK.ComissaoMovimentoPagamento Pg WHERE Pg.ComissaoMovimento_Id = M.Id) AS ValorPago FROM "
                     "VRK.ComissaoMovimento M WHERE M.Id = :Id FOR UPDATE");
            q.ParamByName("Id").SetAsInteger(pComissaoMovimento_Id);
            q.Open();
            if (q.Eof())
                throw platform::Exception("Movimento de comissão não encontrado: " +
                                          std::to_string(pComissaoMovimento_Id));
            const Currency comissao = q.FieldByName("ValorComissao").AsCurrency();
            const int32_t agenciaMovimento = q.FieldByName("Seccionamento_Id").AsInteger();
            // What is left is worked out from the stored payments at this moment: a commission of
            // 100.00 with 60.00 paid leaves 40.00.
            const Currency falta = comissao - q.FieldByName("ValorPago").AsCurrency();
            // The same query object serves the next statement; closing the result does not release
            // the row lock, which lasts until the transaction ends.
            q.Close();
            // The day that pays it is a closing day of the movement's own agency.
            q.SetSQL("SELECT F.Seccionamento_Id FROM VRK.FechamentoParceiroItem I JOIN VRK.FechamentoParceiro F ON "
                     "F.Id = I.FechamentoParceiro_Id WHERE I.Id = :Item FOR UPDATE");
            // Locked after the movement. Code that needs both rows should take them in this order,
            // so that two transactions do not wait for each other crosswise.
            q.ParamByName("Item").SetAsInteger(pFechamentoParceiroItem_Id);
            q.Open();
            if (q.Eof())
                throw platform::Exception("Dia do fechamento da agência não encontrado: " +
                                          std::to_string(pFechamentoParceiroItem_Id));
            // The agency is read from the closing that owns the day, so the two checks below rest
            // on stored data and not on an argument.
            const int32_t agenciaFechamento = q.Fields(0).AsInteger();
            q.Close();
            if (agenciaFechamento != agenciaMovimento)
                throw platform::Exception("A comissão é paga só no fechamento da agência que a ganhou.");
            // Comes after the comparison, when closing and movement are known to share one agency,
            // so a single check covers both.
            agencia::ExigirDonoOuRetaguarda(agenciaFechamento);
            platform::escritas::Verificado(platform::rpc::rule::State);  // positive and within what is left, under the movement's lock
            // A negative amount would lower the sum paid and reopen room for further payments, so
            // it is refused along with zero.
            if (pComissaoValorAPagar.Raw() <= 0)
                throw platform::Exception("O valor pago da comissão deve ser maior que zero.");
            // With 40.00 left, 40.00 is accepted and 40.01 refused. For a movement already paid in
            // full nothing is left, so each positive amount ends here.
            if (pComissaoValorAPagar > falta)
                throw platform::Exception("O valor pago (" + agencia::TextoValor(pComissaoValorAPagar) +
                                          ") excede o que falta pagar da comissão (" + agencia::TextoValor(falta) +
                                          ").");
            q.SetSQL(
                "INSERT INTO VRK.ComissaoMovimentoPagamento (ComissaoMovimento_Id, FechamentoParceiroItem_Id, "
                "Usuario_Id, Valor) VALUES (:ComissaoMovimento_Id, :FechamentoParceiroItem_Id, :Usuario_Id, :Valor)");
            q.ParamByName("ComissaoMovimento_Id").SetAsInteger(pComissaoMovimento_Id);
            q.ParamByName("FechamentoParceiroItem_Id").SetAsInteger(pFechamentoParceiroItem_Id);
            q.ParamByName("Usuario_Id").SetAsInteger(pUsuario_Id);
            q.ParamByName("Valor").SetAsCurrency(pComissaoValorAPagar);
            q.ExecSQL();
            // Just the payment that covers the exact remainder closes the movement: 25.00 of 40.00
            // leaves it open with 15.00 to pay, and a later 15.00 sets Consolidado to 1. The
            // update shares the transaction with the insert, so the flag and the payments cannot
            // drift apart.
            if (pComissaoValorAPagar == falta) {
                q.SetSQL("UPDATE VRK.ComissaoMovimento SET Consolidado = :SIM WHERE Id = :ComissaoMovimento_Id");
                q.ParamByName("SIM").SetAsInteger(1);
                q.ParamByName("ComissaoMovimento_Id").SetAsInteger(pComissaoMovimento_Id);
                q.ExecSQL();
            }
        });
    } catch (const std::exception& e) {
        // A lock conflict is passed on untouched and leaves no line in Comissao.log.
        if (platform::IsLockConflict(e)) throw;
        // Both Ids go into the text, so the log line and the caller's message name the same
        // movement and closing day.
        const std::string texto = "Erro ao consolidar comissão (Fechamento Parceiro Item ID: " +
                                  std::to_string(pFechamentoParceiroItem_Id) + " Comissão Id: " +
                                  std::to_string(pComissaoMovimento_Id) + "): " + e.what();
        ContextoDe(*this).LogTXT(texto, "Comissao.log");
        throw platform::Exception(texto);
    }
}

// Adds up what one closing day has paid, over all movements it settled.
Currency TSMAgencia::RetornaComissaoPagaFechamentoParceiroItem(int32_t pFechamentoParceiroItem_Id) {
    auto q = ContextoDe(*this).CriarADQueryGravacao();
    // A SUM without GROUP BY returns one row even if nothing matches, so the field can be read
    // without an Eof test; IFNULL then turns the missing sum into 0.
    q->SetSQL(
        "SELECT IFNULL(SUM(Valor), 0) FROM VRK.ComissaoMovimentoPagamento WHERE FechamentoParceiroItem_Id = :Item");
    q->ParamByName("Item").SetAsInteger(pFechamentoParceiroItem_Id);
    q->Open();
    return agencia::Arredondar(q->Fields(0).AsCurrency());
}
