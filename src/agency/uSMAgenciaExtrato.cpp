// uSMAgenciaExtrato: the running-balance statements (agency cash, card programme, digital
// wallet), the cash withdrawal of wallet credit and the refund receipt.
#include <memory>

#include "agency/uAgenciaSql.h"
#include "agency/uFiltroFechamento.h"
#include "agency/uSMAgencia.h"
#include "base/KaDialogs.h"
#include "host/uContextoChamada.h"
#include "host/uPrincipal.h"
#include "platform/core/Text.h"
#include "platform/db/Connection.h"
#include "platform/db/EscritasVistas.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Module.h"
#include "sales/recording/uMovimentosVenda.h"

using platform::Currency;
using platform::FieldType;
using platform::Variant;

namespace {

// Thrown inside the try blocks of the statements, so the caller sees it behind the prefix that the
// catch of each statement adds.
constexpr const char* kNenhumRegistro = "Nenhum registro encontrado.";

// One column of a statement's table. The tables here give tam a length for text columns and 0 for
// the other types.
struct Campo {
    const char* nome;
    FieldType tipo;
    int tam;
};

// Adds the columns in the order given and then creates the table. It has to run before the first
// Append, and that column order is the one the table is built with.
void Definir(platform::MemTable& t, std::initializer_list<Campo> campos) {
    for (const Campo& c : campos) t.AddFieldDef(c.nome, c.tipo, c.tam);
    t.CreateDataSet();
}

// After filling, the cursor stands on the total row, so it is moved back to the first row before
// the table is turned into a packet.
Variant PacoteDe(platform::MemTable& t) {
    t.First();
    return Variant(std::shared_ptr<const platform::DataPacket>(platform::DataPacket::FromMemTable(t)));
}

// The running balance of the agency statements: a row whose type is "Venda" (any case)
// is a credit, any other a debit.
struct Saldo {
    // Running sums since the object was created, with saldo equal to credito minus debito after
    // each entry. The statements read the three for their total row.
    Currency credito, debito, saldo;
    // Writes into the row being appended, so the caller calls Append before it and Post after it.
    // A sale of 100 followed by a debit of 30 gives the rows 100 / 0 / 100 and 0 / 30 / 70. The
    // column names are parameters because the cash and card statements name theirs differently.
    void Lancar(platform::MemTable& t, const std::string& tipo, Currency valor, const char* cCredito,
                const char* cDebito, const char* cSaldo) {
        const bool venda = platform::SameText(tipo, "Venda");
        if (venda) {
            credito += valor;
            saldo += valor;
        } else {
            debito += valor;
            saldo -= valor;
        }
        // The side that does not apply gets an explicit zero, so neither column is left null on a
        // movement row.
        t.FieldByName(cCredito).SetAsCurrency(venda ? valor : Currency());
        t.FieldByName(cDebito).SetAsCurrency(venda ? Currency() : valor);
        t.FieldByName(cSaldo).SetAsCurrency(saldo);
    }
};

// A null source leaves the target column untouched, so it stays null in the packet instead of
// turning into zero or an empty text.
void Copiar(platform::Query& q, const char* de, platform::MemTable& t, const char* para) {
    if (!q.FieldByName(de).IsNull()) t.FieldByName(para).SetValue(q.FieldByName(de).Value());
}

}  // namespace

// Gives one agency's cash movements for one day, as the stored procedure returns them, with a
// balance worked out row by row in Saldo and a closing total row.
Variant TSMAgencia::ConsultarExtrato(TExtratoMovimentoFinanceiroDinheiro& pConsultarExtrato) {
    VerificarAgenciaDoFechamento(pConsultarExtrato.Agencia_Codigo);
    try {
        auto q = ContextoDe(*this).CriarADQueryLeitura();
        q->SetSQL("CALL Proc_ExtratoMovimentoFinanceiroDinheiro(:Seccionamento_Codigo, :DataOperacao);");
        q->ParamByName("Seccionamento_Codigo").SetAsString(pConsultarExtrato.Agencia_Codigo);
        // The time of day is cut off, so any moment of the day asks for the same statement.
        q->ParamByName("DataOperacao").SetAsDate(platform::DateOf(pConsultarExtrato.DataVenda));
        q->Open();
        if (q->Eof()) throw platform::Exception(kNenhumRegistro);
        platform::MemTable t;
        Definir(t, {{"OperacaoData", FieldType::DateTime, 0},
                    {"OperacaoTipo", FieldType::String, 15},
                    {"OperacaoHistorico", FieldType::String, 50},
                    {"OperacaoCredito", FieldType::Currency, 0},
                    {"OperacaoDebito", FieldType::Currency, 0},
                    {"OperacaoSaldo", FieldType::Currency, 0},
                    {"IntegracaoValor", FieldType::Currency, 0},
                    {"IntegracaoDiferenca", FieldType::Currency, 0},
                    {"IntegracaoChave", FieldType::Integer, 0}});
        // The balance starts at zero for each call. An amount carried over from earlier days would
        // count only if the procedure returned it as a row.
        Saldo s;
        for (; !q->Eof(); q->Next()) {
            t.Append();
            Copiar(*q, "OperacaoData", t, "OperacaoData");
            Copiar(*q, "OperacaoTipo", t, "OperacaoTipo");
            Copiar(*q, "OperacaoHistorico", t, "OperacaoHistorico");
            Copiar(*q, "IntegracaoValor", t, "IntegracaoValor");
            Copiar(*q, "IntegracaoDiferenca", t, "IntegracaoDiferenca");
            Copiar(*q, "IntegracaoChave", t, "IntegracaoChave");
            // The procedure gives one amount and a type; Lancar decides from the type which of the
            // two columns receives it. The order of the procedure's rows therefore fixes the
            // balance shown on each line.
            s.Lancar(t, q->FieldByName("OperacaoTipo").AsString(), q->FieldByName("OperacaoValor").AsCurrency(),
                     "OperacaoCredito", "OperacaoDebito", "OperacaoSaldo");
            t.Post();
        }
        // The total row has no date, type or integration key, and is recognised by its text. Its
        // balance repeats that of the last movement.
        t.Append();
        t.FieldByName("OperacaoHistorico").SetAsString("TOTAL EM DINHEIRO");
        t.FieldByName("OperacaoCredito").SetAsCurrency(s.credito);
        t.FieldByName("OperacaoDebito").SetAsCurrency(s.debito);
        t.FieldByName("OperacaoSaldo").SetAsCurrency(s.saldo);
        t.Post();
        return PacoteDe(t);
    } catch (const std::exception& e) {
        // A lock conflict goes on unchanged, so that callers can still recognise it as one;
        // wrapping it would hide its kind. Other errors are turned into a remote error with a
        // readable prefix. No return follows, so RaiseRemoteError has to leave by throwing.
        if (platform::IsLockConflict(e)) throw;
        RaiseRemoteError(std::string("Erro ao gerar o extrato do movimento financeiro em dinheiro da agência: ") +
                         e.what());
    }
}

// Lists an agency's card transactions in a period counted either by registration or by
// confirmation date. It shares Saldo and the total row with ConsultarExtrato, but cuts texts to
// the column size and leaves out zero dates.
Variant TSMAgencia::ConsultarExtratoTransacaoKacardDinheiro(TExtratoTransacaoKacardDinheiro& pConsultarExtrato) {
    VerificarAgenciaDoFechamento(pConsultarExtrato.Agencia_Codigo);
    try {
        auto q = ContextoDe(*this).CriarADQueryGravacao();
        // Each transaction is joined to its latest status and latest request by MAX(Id), so it
        // stays a single row however many of these it has. Without a status it still appears when
        // filtering by registration, but not when filtering by confirmation, because comparing a
        // null date is never true. The NSU is sorted as a number, so 9 comes before 10, and a
        // blank one counts as 0.
        q->SetSQL(
            "SELECT T.Tipo AS Transacao_Tipo, T.Id AS Transacao_Chave, "
            "COALESCE(T.DevolucaoPassagem_Id, T.Venda_Id, T.ALP_Id) AS Transacao_Registro, T.Valor AS "
            "Transacao_Valor, Sit.Situacao AS Transacao_Situacao, Sit.Mensagem AS Transacao_Mensagem, "
            "IFNULL(NULLIF(Sit.NSU, ''), '0') AS Transacao_NSU, T.DataHoraRegistro AS Transacao_DataHora, "
            "Sit.DataHoraTransacao AS Transacao_DataHoraCON, Sol.DataHoraRegistro AS Transacao_SolicitadaEm, "
            "Sol.UsuarioZemlor_Nome AS Transacao_SolicitadaPor, T.Observacao AS Transacao_Observacao "
            "FROM VRK.VendaTransacaoCartao T "
            "JOIN VRK.SeccionamentoCartaoKacard SK ON SK.Id = T.SeccionamentoCartaoKacard_Id "
            "JOIN VRK.Seccionamento S ON S.Id = SK.Seccionamento_Id "
            "LEFT JOIN VRK.VendaTransacaoCartaoSituacao Sit ON Sit.Id = (SELECT MAX(X.Id) FROM "
            "VRK.VendaTransacaoCartaoSituacao X WHERE X.VendaTransacaoCartao_Id = T.Id) "
            "LEFT JOIN VRK.VendaTransacaoCartaoSolicitacao Sol ON Sol.Id = (SELECT MAX(X.Id) FROM "
            "VRK.VendaTransacaoCartaoSolicitacao X WHERE X.VendaTransacaoCartao_Id = T.Id) "
            "WHERE S.Codigo = :Seccionamento_Codigo "
            "AND (:DataHoraRegistro_Inicial IS NULL OR DATE(T.DataHoraRegistro) >= :DataHoraRegistro_Inicial) "
            "AND (:DataHoraRegistro_Final IS NULL OR DATE(T.DataHoraRegistro) <= :DataHoraRegistro_Final) "
            "AND (:DataHoraConfirmacao_Inicial IS NULL OR DATE(Sit.DataHoraTransacao) >= "
            ":DataHoraConfirmacao_Inicial) "
            "AND (:DataHoraConfirmacao_Final IS NULL OR DATE(Sit.DataHoraTransacao) <= :DataHoraConfirmacao_Final) "
            "ORDER BY DATE(Sit.DataHoraTransacao), CAST(IFNULL(NULLIF(Sit.NSU, ''), '0') AS UNSIGNED)");
        q->ParamByName("Seccionamento_Codigo").SetAsString(pConsultarExtrato.Agencia_Codigo);
        // Zero selects the registration period; any other value selects the confirmation period.
        const bool confirmacao = pConsultarExtrato.TipoDePeriodo != 0;
        // The SQL names both periods, so the four parameters need a value each time. The unused
        // pair becomes a typed null, which makes its "IS NULL OR" condition true and switches it
        // off. With TipoDePeriodo = 1, the confirmation pair holds the dates and the registration
        // pair is null. Both ends of the period are included, since the SQL compares whole days.
        auto data = [&](const char* nome, bool usa, platform::TDateTime d) {
            if (usa) q->ParamByName(nome).SetAsDate(platform::DateOf(d));
            else q->ParamByName(nome).Clear(FieldType::Date);
        };
        data("DataHoraConfirmacao_Inicial", confirmacao, pConsultarExtrato.DataInicial);
        data("DataHoraConfirmacao_Final", confirmacao, pConsultarExtrato.DataFinal);
        data("DataHoraRegistro_Inicial", !confirmacao, pConsultarExtrato.DataInicial);
        data("DataHoraRegistro_Final", !confirmacao, pConsultarExtrato.DataFinal);
        q->Open();
        if (q->Eof()) throw platform::Exception(kNenhumRegistro);
        platform::MemTable t;
        Definir(t, {{"Transacao_Tipo", FieldType::String, 15},
                    {"Transacao_Chave", FieldType::String, 15},
                    {"Transacao_NSU", FieldType::String, 15},
                    {"Transacao_Registro", FieldType::String, 30},
                    {"Transacao_Credito", FieldType::Currency, 0},
                    {"Transacao_Debito", FieldType::Currency, 0},
                    {"Transacao_Saldo", FieldType::Currency, 0},
                    {"Transacao_Situacao", FieldType::String, 15},
                    {"Transacao_Mensagem", FieldType::String, 50},
                    {"Transacao_DataHora", FieldType::DateTime, 0},
                    {"Transacao_DataHoraCON", FieldType::DateTime, 0},
                    {"Transacao_SolicitadaEm", FieldType::DateTime, 0},
                    {"Transacao_SolicitadaPor", FieldType::String, 15},
                    {"Transacao_Observacao", FieldType::String, 30}});
        Saldo s;
        // The length comes from the column definition, so a size changed in Definir is followed
        // here. A message of 60 characters is cut to the 50 of Transacao_Mensagem, and a null
        // leaves the column unset.
        auto texto = [&](const char* campo) {
            if (!q->FieldByName(campo).IsNull())
                t.FieldByName(campo).SetAsString(platform::CharSubstr(q->FieldByName(campo).AsString(), 0,
                                                                     t.FieldByName(campo).Size()));
        };
        // A value of zero is treated as no date. Copied as it is, it would show up as a real but
        // meaningless day.
        auto dataNaoZero = [&](const char* campo) {
            if (!q->FieldByName(campo).IsNull() && q->FieldByName(campo).AsDateTime().Value != 0)
                t.FieldByName(campo).SetAsDateTime(q->FieldByName(campo).AsDateTime());
        };
        for (; !q->Eof(); q->Next()) {
            t.Append();
            for (const char* c : {"Transacao_Tipo", "Transacao_Chave", "Transacao_NSU", "Transacao_Registro",
                                  "Transacao_Situacao", "Transacao_Mensagem", "Transacao_SolicitadaPor",
                                  "Transacao_Observacao"})
                texto(c);
            // The balance follows the query's order, confirmation day and then NSU. Changing the
            // ORDER BY would change the balance on each line, though not the totals.
            s.Lancar(t, q->FieldByName("Transacao_Tipo").AsString(), q->FieldByName("Transacao_Valor").AsCurrency(),
                     "Transacao_Credito", "Transacao_Debito", "Transacao_Saldo");
            Copiar(*q, "Transacao_DataHora", t, "Transacao_DataHora");
            dataNaoZero("Transacao_DataHoraCON");
            dataNaoZero("Transacao_SolicitadaEm");
            t.Post();
        }
        t.Append();
        // This table has no history column, so the label of the total row goes into
        // Transacao_Registro.
        t.FieldByName("Transacao_Registro").SetAsString("TOTAL EM DINHEIRO");
        t.FieldByName("Transacao_Credito").SetAsCurrency(s.credito);
        t.FieldByName("Transacao_Debito").SetAsCurrency(s.debito);
        t.FieldByName("Transacao_Saldo").SetAsCurrency(s.saldo);
        t.Post();
        return PacoteDe(t);
    } catch (const std::exception& e) {
        if (platform::IsLockConflict(e)) throw;
        RaiseRemoteError(std::string("Erro ao gerar o extrato de transações Kacard em dinheiro: ") + e.what());
    }
}

// Lists a person's wallet items with what is still free to use. Opcao 0 brings the whole history;
// any other value brings unused items that have not expired.
Variant TSMAgencia::ConsultarExtratoCarteiraDigital(int32_t Pessoa_Id, int32_t Opcao) {
    try {
        auto q = ContextoDe(*this).CriarADQueryLeitura();
        std::string sql =
            "SELECT I.Id, I.CarteiraDigital_Id, I.Referencia_Id, I.Tipo, I.DataHoraRegistro, I.DataValidade, "
            "I.Utilizado, I.Valor FROM VRK.CarteiraDigitalItem I JOIN VRK.CarteiraDigital C ON C.Id = "
            "I.CarteiraDigital_Id JOIN VRK.Pessoa ON Pessoa.Id = C.Pessoa_Id WHERE Pessoa.Id = :Pessoa_Id";
        // The :Hoje parameter exists only when this piece is added, so the binding below repeats
        // the same condition. An item without DataValidade fails the comparison and is left out of
        // this shorter list, while an item expiring today is still in it.
        if (Opcao != 0) sql += " AND I.Utilizado = 'Não' AND DATE(I.DataValidade) >= :Hoje";
        q->SetSQL(sql + " ORDER BY I.DataHoraRegistro, I.Id");
        q->ParamByName("Pessoa_Id").SetAsInteger(Pessoa_Id);
        if (Opcao != 0) q->ParamByName("Hoje").SetAsDate(platform::Today());
        q->Open();
        if (q->Eof()) throw platform::Exception(kNenhumRegistro);
        platform::MemTable t;
        Definir(t, {{"Marcado", FieldType::Boolean, 0},
                    {"Credito", FieldType::Currency, 0},
                    {"Debito", FieldType::Currency, 0},
                    {"Saldo", FieldType::Currency, 0},
                    {"CarteiraDigital_Id", FieldType::Integer, 0},
                    {"CarteiraDigitalItem_Id", FieldType::Integer, 0},
                    {"Referencia_Id", FieldType::Integer, 0},
                    {"Referencia_Tipo", FieldType::String, 15},
                    {"DataHoraRegistro", FieldType::DateTime, 0},
                    {"Utilizado", FieldType::String, 15},
                    {"DataValidade", FieldType::DateTime, 0}});
        // Each item counts as a credit, and a used one counts as a debit of the same value too, so
        // saldo adds up just the free ones. Items of 50 free, 30 used and 20 free give balances of
        // 50, 50 and 70, and totals of 100, 30 and 70.
        Currency credito, debito, saldo;
        for (; !q->Eof(); q->Next()) {
            const Currency valor = q->FieldByName("Valor").AsCurrency();
            const bool livre = platform::SameText(q->FieldByName("Utilizado").AsString(), "Não");
            t.Append();
            t.FieldByName("Marcado").SetAsBoolean(false);
            Copiar(*q, "CarteiraDigital_Id", t, "CarteiraDigital_Id");
            Copiar(*q, "Id", t, "CarteiraDigitalItem_Id");
            Copiar(*q, "Referencia_Id", t, "Referencia_Id");
            // Cut to the 15 characters that Referencia_Tipo is defined with.
            if (!q->FieldByName("Tipo").IsNull())
                t.FieldByName("Referencia_Tipo").SetAsString(platform::CharSubstr(q->FieldByName("Tipo").AsString(), 0, 15));
            Copiar(*q, "DataHoraRegistro", t, "DataHoraRegistro");
            Copiar(*q, "DataValidade", t, "DataValidade");
            credito += valor;
            t.FieldByName("Credito").SetAsCurrency(valor);
            if (livre) {
                saldo += valor;
                t.FieldByName("Debito").SetAsCurrency(Currency());
            } else {
                debito += valor;
                // Copied for used items alone, where the text tells how the item was spent, such
                // as the 'Restituição' written by ConfirmarSaqueCarteiraDigital. On a free item
                // the column stays null.
                Copiar(*q, "Utilizado", t, "Utilizado");
                t.FieldByName("Debito").SetAsCurrency(valor);
            }
            t.FieldByName("Saldo").SetAsCurrency(saldo);
            t.Post();
        }
        // The total row carries no wallet or item id, which sets it apart from the rows that stand
        // for a real item.
        t.Append();
        t.FieldByName("Marcado").SetAsBoolean(false);
        t.FieldByName("Referencia_Tipo").SetAsString("TOTAL");
        t.FieldByName("Credito").SetAsCurrency(credito);
        t.FieldByName("Debito").SetAsCurrency(debito);
        t.FieldByName("Saldo").SetAsCurrency(saldo);
        t.Post();
        return PacoteDe(t);
    } catch (const std::exception& e) {
        if (platform::IsLockConflict(e)) throw;
        RaiseRemoteError(std::string("Erro ao gerar o extrato da carteira digital: ") + e.what());
    }
}

// The printed form of the wallet statement, worked out in SQL. Unlike
// ConsultarExtratoCarteiraDigital, the balance belongs to each row and does not run on: a used
// item of 30 shows 30, 30 and 0, a free one 30, 0 and 30. The expiry date appears on free items
// and the situation on used ones. If several payments used the item, the date of use is that of
// the earliest.
Variant TSMAgencia::ImprimirExtratoCarteiraDigital(int32_t Pessoa_Id) {
    return PacotePorId(ContextoDe(*this), "SELECT '1' AS Ordenacao, Pessoa.Id AS Pessoa_Id, Pessoa.Nome AS Pessoa_Nome, LPAD(C.Id, 10, '0') AS "
        "CarteiraDigital_Id, DATE_FORMAT(I.DataHoraRegistro, '%d/%m/%Y %k:%i') AS Operacao_DataHora, "
        "UPPER(CONCAT(LPAD(IFNULL(I.Referencia_Id, 0), 10, '0'), '-', IFNULL(I.Tipo, ''))) AS Operacao_Referencia, "
        "I.Valor AS Operacao_ValorCredito, IF(I.Utilizado = 'Não', 0, I.Valor) AS Operacao_ValorDebito, "
        "IF(I.Utilizado = 'Não', I.Valor, 0) AS Operacao_ValorSaldo, IF(I.Utilizado = 'Não', NULL, I.Utilizado) AS "
        "Operacao_Situacao, IF(I.Utilizado = 'Não', I.DataValidade, NULL) AS Operacao_DataValidade, "
        "(SELECT DATE_FORMAT(MIN(VP.DataHoraRegistro), '%d/%m/%Y %k:%i') FROM VRK.CarteiraDigitalItemVendaPagamento "
        "IVP JOIN VRK.VendaPagamento VP ON VP.Id = IVP.VendaPagamento_Id WHERE IVP.CarteiraDigitalItem_Id = I.Id) AS "
        "Operacao_DataUtilizado "
        "FROM VRK.CarteiraDigitalItem I JOIN VRK.CarteiraDigital C ON C.Id = I.CarteiraDigital_Id "
        "JOIN VRK.Pessoa ON Pessoa.Id = C.Pessoa_Id WHERE Pessoa.Id = :Pessoa_Id ORDER BY I.DataHoraRegistro, I.Id",
                       "Pessoa_Id", Pessoa_Id);
}

// Pays wallet items out in cash. One transaction records the refund, checks and marks each item,
// and books the sum paid in the agent's cash, so these steps stand or fall together. Problems are
// reported by exception.
bool TSMAgencia::ConfirmarSaqueCarteiraDigital(const Variant& cdsDados, int32_t CarteiraDigital_Id,
                                               int32_t Seccionamento_Id, int32_t Usuario_Id) {
    // These checks come before the try block, so their messages reach the caller without the
    // withdrawal prefix and no transaction has been opened yet.
    if (Seccionamento_Id == 0) throw platform::Exception("Seccionamento não informado!");
    if (Usuario_Id == 0) throw platform::Exception("Usuário não informado!");
    VerificarPrincipalSeccionamento(Seccionamento_Id);
    VerificarPrincipalUsuario(Usuario_Id);
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    const std::string prefixo = "Erro ao realizar o saque da carteira digital: ";
    try {
        // The body may run again after a conflict. The refund id, the item table and the sum are
        // therefore declared inside it: a sum kept outside would still hold the amounts of the
        // failed attempt.
        platform::RetryTransaction(c, "ConfirmarSaqueCarteiraDigital", [&](platform::Connection& conexao) {
            platform::Query q(&conexao);
            q.SetSQL(
                "INSERT INTO VRK.CarteiraDigitalRestituicao (CarteiraDigital_Id, Seccionamento_Id, Usuario_Id, Tipo, "
                "Observacao, Confirmado) VALUES (:Carteira, :Seccionamento, :Usuario, 'Reembolso', NULL, 1)");
            q.ParamByName("Carteira").SetAsInteger(CarteiraDigital_Id);
            q.ParamByName("Seccionamento").SetAsInteger(Seccionamento_Id);
            q.ParamByName("Usuario").SetAsInteger(Usuario_Id);
            q.ExecSQL();
            // Read straight after the insert, because the item inserts below use the same
            // connection and would replace the last id.
            const int64_t restituicao = conexao.LastInsertId();

            platform::MemTable itens;
            if (!cdsDados.IsEmpty() && cdsDados.Type() == platform::VarType::Packet)
                platform::DataPacket::FromVariant(cdsDados)->LoadIntoMemTable(itens);
            // A value that is not a packet leaves the table inactive, so Active is tested before
            // the count. The refund header has already been inserted by now, and the exception is
            // what makes the transaction drop it.
            if (!itens.Active() || itens.RecordCount() == 0)
                throw platform::Exception("Erro ao realizar o saque da carteira digital!");
            Currency sacado;
            // The packet names the items; the wallet decides what can be paid. Each item is
            // locked and checked here, so two terminals never pay one item twice.
            for (itens.First(); !itens.Eof(); itens.Next()) {
                const int32_t item = itens.FieldByName("CarteiraDigitalItem_Id").AsInteger();
                const Currency valor = itens.FieldByName("Valor").AsCurrency();
                platform::Query l(&conexao);
                // FOR UPDATE holds the row until the transaction ends. An item listed twice in the
                // packet is caught as well: the second reading sees the 'Restituição' set by the
                // first pass and fails as already used. Vencido compares whole days, so an item
                // valid until the 10th can be paid on the 10th but not on the 11th.
                l.SetSQL(
                    "SELECT CarteiraDigital_Id, Valor, Utilizado = 'Não' AS Livre, DataValidade, DATE(DataValidade) < "
                    "CURDATE() AS Vencido FROM VRK.CarteiraDigitalItem WHERE Id = :Id FOR UPDATE");
                l.ParamByName("Id").SetAsInteger(item);
                l.Open();
                const std::string nome = "item " + std::to_string(item);
                platform::escritas::Verificado(platform::rpc::rule::State);
                // An item that does not exist and one that belongs to another wallet get the same
                // answer. Eof is tested first, since the fields are meaningful only with a row.
                if (l.Eof() || l.FieldByName("CarteiraDigital_Id").AsInteger() != CarteiraDigital_Id)
                    throw platform::Exception("o " + nome + " não pertence à carteira " +
                                              std::to_string(CarteiraDigital_Id) + ".");
                // Read by the database's comparison, as every wallet reader does: older
                // writers stored the flag in capitals.
                if (l.FieldByName("Livre").IsNull() || l.FieldByName("Livre").AsInteger() == 0)
                    throw platform::Exception("o " + nome + " já foi utilizado.");
                // Without DataValidade the comparison is null, and the item counts as not expired.
                if (!l.FieldByName("Vencido").IsNull() && l.FieldByName("Vencido").AsInteger() != 0)
                    throw platform::Exception("o " + nome + " está vencido.");
                // The amount comes from the packet, so it is held against the stored credit. For a
                // credit of 50, the amounts 50 and 20 pass, while 50.01 and -1 are refused with
                // the same message.
                if (valor.Raw() < 0 || valor > l.FieldByName("Valor").AsCurrency())
                    throw platform::Exception("o valor do " + nome + " excede o crédito disponível.");
                platform::Query w(&conexao);
                w.SetSQL(
                    "INSERT INTO VRK.CarteiraDigitalRestituicaoItem (CarteiraDigitalRestituicao_Id, "
                    "CarteiraDigitalItem_Id, Valor) VALUES (:Restituicao, :Item, :Valor)");
                w.ParamByName("Restituicao").SetAsLargeInt(restituicao);
                w.ParamByName("Item").SetAsInteger(item);
                w.ParamByName("Valor").SetAsCurrency(valor);
                w.ExecSQL();
                // From here on the item no longer equals 'Não', which is what makes the statements
                // count it as a debit and a later withdrawal refuse it. The query object takes a
                // new text, so :Item is bound again.
                w.SetSQL("UPDATE VRK.CarteiraDigitalItem SET Utilizado = 'Restituição' WHERE Id = :Item");
                w.ParamByName("Item").SetAsInteger(item);
                w.ExecSQL();
                // The sum grows from the amounts that passed the checks, and it is this sum, not a
                // total sent by the caller, that is booked in the cash.
                sacado += valor;
            }
            // The cash handed over leaves the agent's open cash, or nothing is paid.
            platform::Query a(&conexao);
            // The cash entry takes the agency's code besides its Id, so the code is looked up
            // first. Both use conexao and thus belong to the same transaction as the refund.
            a.SetSQL("SELECT Codigo FROM VRK.Seccionamento WHERE Id = :Id");
            a.ParamByName("Id").SetAsInteger(Seccionamento_Id);
            a.Open();
            if (!a.Eof())
                movimentosvenda::LancarSaqueCarteiraNoCaixa(conexao, a.Fields(0).AsString(), Seccionamento_Id,
                                                            Usuario_Id, sacado);
        });
    } catch (const std::exception& e) {
        // A lock conflict that gets out of RetryTransaction keeps its type; other errors get the
        // prefix, which is why the item messages above start in lower case.
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception(prefixo + e.what());
    }
    // Reached only when the transaction has gone through. The method never returns false, so
    // callers must handle the exception to learn of a failure.
    return true;
}
