// uSMEncomendas: TSMEncomendas's method table, the provider dtspEncomenda, the parcel's
// registration and its loading (see uSMEncomendas.h).
#include "parcels/uSMEncomendas.h"

#include <utility>

#include "base/KaDialogs.h"
#include "host/uFonteProvedor.h"
#include "host/uPrincipal.h"
#include "host/uContextoChamada.h"
#include "parcels/uEncomendaRegras.h"
#include "parcels/uRegrasEscrita.h"
#include "platform/core/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

using platform::FieldType;
using platform::RowState;
using platform::Variant;

// Serves the classic parcel calls and the dtspEncomenda provider, through which a client edits a
// parcel together with its legs. Parcels are written along two paths: the insert and update
// methods go through Gravar, while provider packets pass the hooks set in OnCreate. Both run the
// same encomenda rules on the write connection before a row is written, so a change to the rules
// for one path must be weighed for the other. Loading reads the parcel with its references, adds
// the return when there is one, and hands the result to CalcularValorTarifa.
void TSMEncomendas::Publish(platform::rpc::MethodTable<TSMEncomendas>& t) {
    using platform::rpc::Out;
    namespace rule = platform::rpc::rule;
    // One sentence for the two methods that save through Gravar, where the checks it describes are
    // run.
    constexpr const char* kGravacao =
        "a stored parcel is the principal's agency's (its issuing agency) and the issuing agency and agent written "
        "are the principal's (an update may keep the parcel's agent); the authorised discount is only one already "
        "on the parcel or just checked, and once the parcel has legs its tariff must be the server's";
    t.Publish("InserirAtualizarEncomenda", &TSMEncomendas::InserirAtualizarEncomenda, {"Encomenda"})
        .Writes(rule::Owner, kGravacao);
    // Out marks a parameter that travels back to the caller: the method sets pEncomenda_Id to the
    // id of the saved parcel.
    t.Publish("InserirEncomenda", &TSMEncomendas::InserirEncomenda, {"pEncomendaJSON", Out("pEncomenda_Id")})
        .Writes(rule::Owner, kGravacao);
    t.Publish("CarregarEncomenda", &TSMEncomendas::CarregarEncomenda, {"Encomenda_Id"}).Reads();
    t.Publish("CarregarEncomendaJSON", &TSMEncomendas::CarregarEncomendaJSON, {"Encomenda_Id"}).Reads();
    t.Publish("CarregarExpedicao", &TSMEncomendas::CarregarExpedicao, {"pEncomenda_Id"}).Reads();
    t.Publish("CarregarExpedicaoDataSet", &TSMEncomendas::CarregarExpedicaoDataSet, {"pEncomenda_Id"}).Reads();
    t.Publish("InserirExpedicao", &TSMEncomendas::InserirExpedicao, {"pExpedicao"})
        .Writes(rule::Owner, "the leg's parcel (an existing one, for a new leg) is the principal's agency's");
    t.Publish("InserirExpedicaoDataSet", &TSMEncomendas::InserirExpedicaoDataSet, {"pDataSet"})
        .Writes(rule::Owner, regrasencomenda::kTrechosDaAgencia);
    t.Publish("ExcluirExpedicao", &TSMEncomendas::ExcluirExpedicao, {"Expedicao_Id"})
        .Writes(rule::Owner, regrasencomenda::kTrechoDaAgencia);
    t.Publish("CalcularTarifa", &TSMEncomendas::CalcularTarifa, {"pEncomenda_Id"}).Reads();
    t.Publish("ConsultarTarifa", &TSMEncomendas::ConsultarTarifa,
              {"pOrigem_Id", "pDestino_Id", "pKmTrecho", Out("pPromocional")})
        .Reads();
    t.Publish("ConsultarKmTrecho", &TSMEncomendas::ConsultarKmTrecho, {"pOrigem_Id", "pDestino_Id"}).Reads();
    t.Publish("VerificarCortesia", &TSMEncomendas::VerificarCortesia, {"Codigo", "Encomenda", "JSONExpedicao"})
        .Writes(rule::Owner | rule::State,
                "the parcel saved as InserirAtualizarEncomenda saves it; the discount is confirmed, unused (checked "
                "under its row lock), the sender's and its route's");
    t.Publish("VerificarDevolucao", &TSMEncomendas::VerificarDevolucao, {"Encomenda_Id"}).Reads();
    t.Publish("DevolucaoEncomenda", &TSMEncomendas::DevolucaoEncomenda, {"pDevolucao"})
        .Writes(rule::Owner | rule::State,
                "the parcel is the principal's agency's and the return's agent the principal's employee; under the "
                "parcel's lock one released, picked up or already returned is refused");
    t.Publish("DevolverEncomenda", &TSMEncomendas::DevolverEncomenda, {"Motivo", "Encomenda"})
        .Writes(rule::Owner | rule::State,
                "the parcel is the principal's agency's; under its lock one released, picked up or already returned "
                "is refused");
    t.Publish("ImprimirDevolucao", &TSMEncomendas::ImprimirDevolucao, {"Encomenda_Id"}).Reads();
    t.Publish("RastrearEncomenda", &TSMEncomendas::RastrearEncomenda,
              {"pEncomenda_Id", "pCliente_Id", "pOrigem", "pDestino", "pData"})
        .Reads();
    // The classic module's cash date never had a date to set: it changes nothing.
    t.Publish("AlterarDataCaixa", &TSMEncomendas::AlterarDataCaixa, {"Encomenda_Id"}).Reads();
    // This rule is carried out by the AntesDoRegistro hook in OnCreate, row by row, not by a
    // method of this table.
    t.Provider("dtspEncomenda")
        .Writes(rule::Owner,
                "each parcel and leg changed or deleted is the principal's agency's, and the issuing agency and "
                "agent written are the principal's; a changed parcel keeps its authorised discount and, once it has "
                "legs, the tariff the server computes; a new parcel may name no discount");
}

namespace {

// The parcel's columns and what its references name, every reference LEFT JOINed so that
// a parcel with a missing one still comes back. The key's alias and the extra columns
// differ between the provider and the loader.
std::string SqlEncomenda(const char* chave, const char* extras) {
    // chave and extras become part of the SQL text, so they must be literals fixed in the code;
    // extras follows the last column and has to start with a comma. The parcel id is bound as :ID.
    // The return date comes from a MAX subquery rather than a join, so a parcel with two returns
    // still gives one row, with the later date. The document columns choose CPF or CNPJ by the
    // person's Tipo.
    return std::string("SELECT Encomenda.Id AS ") + chave +
           ", Encomenda.DataRegistro, Encomenda.HoraRegistro, "
           "Encomenda.Seccionamento_Id_AgenciaEmitente AS AgenciaEmitente_Id, Encomenda.Pessoa_Docto_Destinatario, "
           "Encomenda.Pessoa_Nome_Destinatario, Encomenda.Pessoa_Telefone_Destinatario, "
           "Encomenda.Pessoa_Id_AgenteEmitente, Encomenda.Pessoa_Id_Remetente, Encomenda.Pessoa_Id_Destinatario, "
           "Encomenda.Confirmada, Encomenda.FormaPagamento, Encomenda.Objeto, Encomenda.ValorDeclarado, "
           "Encomenda.ValorTarifa, Encomenda.DataCaixa, Encomenda.Cortesia, Encomenda.EncomendaDescontoAutorizado_Id, "
           "Encomenda.Obs, AgenciaEmitente.Nome AS AgenciaEmitente_Nome, AgenciaEmitente.Codigo AS "
           "AgenciaEmitente_Codigo, PessoaFuncionario.Codigo AS AgenteEmitente_Codigo, PessoaAgente.Nome AS "
           "AgenteEmitente_Nome, IF(Remetente.Tipo = \"Fisica\", RemetenteFisica.CPF, RemetenteJuridica.CNPJ) AS "
           "Remetente_Docto, Remetente.Nome AS Remetente_Nome, Remetente.Telefone1 AS Remetente_Telefone, "
           "IF(Destinatario.Tipo = \"Fisica\", DestinatarioFisica.CPF, DestinatarioJuridica.CNPJ) AS "
           "PessoaDestinatario_CPFCNPJ, Destinatario.Nome AS PessoaDestinatario_Nome, Destinatario.Telefone1 AS "
           "PessoaDestinatario_Telefone, (SELECT MAX(EncomendaDevolucao.DataRegistro) FROM EncomendaDevolucao "
           "WHERE EncomendaDevolucao.Encomenda_Id = Encomenda.Id) AS Devolucao" +
           extras +
           " FROM Encomenda "
           "LEFT JOIN Seccionamento AgenciaEmitente ON AgenciaEmitente.Id = Encomenda.Seccionamento_Id_AgenciaEmitente "
           "LEFT JOIN Pessoa PessoaAgente ON PessoaAgente.Id = Encomenda.Pessoa_Id_AgenteEmitente "
           "LEFT JOIN PessoaFuncionario ON PessoaFuncionario.Pessoa_Id = PessoaAgente.Id "
           "LEFT JOIN Pessoa Remetente ON Remetente.Id = Encomenda.Pessoa_Id_Remetente "
           "LEFT JOIN PessoaFisica RemetenteFisica ON RemetenteFisica.Pessoa_Id = Remetente.Id "
           "LEFT JOIN PessoaJuridica RemetenteJuridica ON RemetenteJuridica.Pessoa_Id = Remetente.Id "
           "LEFT JOIN Pessoa Destinatario ON Destinatario.Id = Encomenda.Pessoa_Id_Destinatario "
           "LEFT JOIN PessoaFisica DestinatarioFisica ON DestinatarioFisica.Pessoa_Id = Destinatario.Id "
           "LEFT JOIN PessoaJuridica DestinatarioJuridica ON DestinatarioJuridica.Pessoa_Id = Destinatario.Id "
           "WHERE Encomenda.Id = :ID";
}

// The legs of the provider, with the agencies' codes and names, the line, the distance
// and whether the leg was moved to another trip.
const std::string kSqlExpedicaoProvedor = std::string(
    "SELECT EncomendaExpedicao.Id AS EncomendaExpedicao_Id, EncomendaExpedicao.Encomenda_Id, "
    "EncomendaExpedicao.Viagem_Id, EncomendaExpedicao.Seccionamento_Id_Inicial, "
    "EncomendaExpedicao.Seccionamento_Id_Final, SeccInicial.Codigo AS SeccionamentoInicial_Codigo, "
    "SeccInicial.Nome AS SeccionamentoInicial_Nome, SeccFinal.Codigo AS SeccionamentoFinal_Codigo, "
    "SeccFinal.Nome AS SeccionamentoFinal_Nome, Linha.Codigo AS Linha_Codigo, ") +
    encomenda::kSqlPernaKmTransferido + encomenda::kSqlPernaDe +
    "WHERE EncomendaExpedicao.Encomenda_Id = :Encomenda_Id ORDER BY EncomendaExpedicao.Id";

// Binds an id that may be absent. An empty value becomes a typed integer NULL, and as no
// comparison with NULL is true, the query still opens with all its columns but without rows.
void VincularId(platform::Query& q, const char* nome, const Variant& v) {
    if (v.IsEmpty()) q.ParamByName(nome).Clear(FieldType::Integer);
    else q.ParamByName(nome).SetAsInteger(v.AsInteger());
}

// Turns an absent id into 0, the value the checks below receive for "none".
int32_t IdOuZero(const Variant& v) { return v.IsEmpty() ? 0 : v.AsInteger(); }

}  // namespace

// Describes the provider: the parcel as master, its legs as the nested set QExpedicao, and the
// hooks that run around each written row. The steps capture the shared context by value and not
// this module. The definitions are moved from once complete, so a new setting has to go before the
// push_back or the AddProvider that consumes it.
void TSMEncomendas::OnCreate() {
    // The provider's steps run in later calls of this session, on the module's context.
    TContextoChamadaPtr ctx = ContextoPartilhadoDe(*this);
    TDefinicaoProvedor encomenda;
    encomenda.Consulta = [ctx](const Variant& params) {
        // The parcel id: the client's parameter ID (the first of its parameter values).
        Variant id = params;
        // A list of parameter values such as [57] gives 57; an empty list gives null, which
        // VincularId turns into a result without rows. A single value is used as it is.
        if (params.IsArray()) id = params.AsArray().empty() ? Variant::Null() : params.AsArray().front();
        auto q = ctx->CriarADQueryGravacao();
        // pId is a constant 0 in each row read. It is not a stored column: it gives
        // DepoisDoRegistro a field in which to return a new parcel's id.
        q->SetSQL(SqlEncomenda("Encomenda_Id", ", CAST(0 AS SIGNED) AS pId"));
        VincularId(*q, "ID", id);
        return q;
    };
    encomenda.Tabela = "Encomenda";
    encomenda.CamposWhere = {"Encomenda_Id"};
    encomenda.CampoAutoIncremento = "Encomenda_Id";
    // These are dataset names, not always column names. Joined names, the document columns and pId
    // are left out because they do not belong to the Encomenda table.
    encomenda.CamposGravaveis = {"DataRegistro", "HoraRegistro", "AgenciaEmitente_Id", "Pessoa_Docto_Destinatario",
                                 "Pessoa_Nome_Destinatario", "Pessoa_Telefone_Destinatario", "Pessoa_Id_AgenteEmitente",
                                 "Pessoa_Id_Remetente", "Pessoa_Id_Destinatario", "Confirmada", "FormaPagamento",
                                 "Objeto", "ValorDeclarado", "ValorTarifa", "DataCaixa", "Cortesia",
                                 "EncomendaDescontoAutorizado_Id", "Obs"};
    // Only fields whose dataset name differs from the column are mapped: Encomenda_Id is written
    // to Id. A new alias in the select that is also writable needs a pair here.
    encomenda.Colunas = {{"Encomenda_Id", "Id"}, {"AgenciaEmitente_Id", "Seccionamento_Id_AgenciaEmitente"}};
    encomenda.VariosRegistros = true;
    // Writing is not kept for administrators, so the checks in AntesDoRegistro decide which rows
    // are accepted.
    encomenda.GravacaoSoAdministrador = false;

    TDetalheProvedor expedicao;
    expedicao.Campo = "QExpedicao";
    // Links the legs to their parcel by Encomenda_Id, a field that both selects must go on
    // returning under that name.
    expedicao.Ligacao = {{"Encomenda_Id", "Encomenda_Id"}};
    expedicao.Consulta = [ctx](const std::vector<Variant>& mestre) {
        auto q = ctx->CriarADQueryGravacao();
        q->SetSQL(kSqlExpedicaoProvedor);
        // mestre carries the master's link values. Ligacao has one pair, so the parcel id is at
        // position 0; a second pair would need its own parameter here.
        VincularId(*q, "Encomenda_Id", mestre.at(0));
        return q;
    };
    expedicao.Definicao.Tabela = "EncomendaExpedicao";
    expedicao.Definicao.CamposWhere = {"EncomendaExpedicao_Id"};
    expedicao.Definicao.CampoAutoIncremento = "EncomendaExpedicao_Id";
    expedicao.Definicao.Colunas = {{"EncomendaExpedicao_Id", "Id"}};
    // Encomenda_Id is writable because a new leg has to store the id of its parcel. The codes,
    // names, line and distance in the select come from other tables and are only shown.
    expedicao.Definicao.CamposGravaveis = {"Encomenda_Id", "Viagem_Id", "Seccionamento_Id_Inicial",
                                           "Seccionamento_Id_Final"};
    expedicao.Definicao.VariosRegistros = true;
    encomenda.Detalhes.push_back(std::move(expedicao));

    // The packet's parcels and legs are checked as the methods check them, on the
    // connection (and inside the transaction) the delta is written on.
    encomenda.AntesDoRegistro = [ctx](TRegistroProvedor& r) {
        // Taken on each call, so the checks use the write connection and can see rows the same
        // packet has written but not yet committed, such as a new parcel whose legs follow.
        platform::Connection& c = *ctx->ConexaoMysqlGravacao();
        // Conjunto is empty for a parcel row and not for a leg. An inserted leg passes only the
        // second check, a deleted one only the first, and a changed one both: moving a leg from
        // parcel 10 to parcel 12 needs the principal to be entitled to each of them.
        if (!r.Conjunto().empty()) {
            // A leg is checked where it was and where it goes: the parcel it travels in,
            // whose id the provider has just bound to it.
            if (r.Tipo() != RowState::Inserted)
                encomenda::VerificarExpedicaoDoPrincipal(c, IdOuZero(r.ValorAntigo("EncomendaExpedicao_Id")));
            if (r.Tipo() != RowState::Deleted)
                encomenda::VerificarEncomendaDoPrincipal(c, IdOuZero(r.Valor("Encomenda_Id")), true);
            return;
        }
        if (r.Tipo() == RowState::Inserted) {
            // Id 0 stands for a parcel that is not stored yet, as it does in Gravar.
            encomenda::VerificarGravacaoDoPrincipal(c, 0, IdOuZero(r.Valor("AgenciaEmitente_Id")),
                                                    IdOuZero(r.Valor("Pessoa_Id_AgenteEmitente")));
            // A new parcel has no route to price yet; it may name no authorised discount.
            encomenda::VerificarValoresEncomenda(c, 0, 0, IdOuZero(r.Valor("EncomendaDescontoAutorizado_Id")),
                                                 platform::Currency(), 0);
            return;
        }
        // The old value names the stored row, which is the one the change or deletion acts on.
        const int32_t id = IdOuZero(r.ValorAntigo("Encomenda_Id"));
        encomenda::VerificarEncomendaDoPrincipal(c, id);
        // A deletion writes no agency, agent or tariff, so the check on the stored parcel is
        // enough for it.
        if (r.Tipo() == RowState::Deleted) return;
        // A change carries only the fields it changes: the others are the stored row's.
        if (r.Alterado("AgenciaEmitente_Id")) VerificarPrincipalSeccionamento(IdOuZero(r.Valor("AgenciaEmitente_Id")));
        if (r.Alterado("Pessoa_Id_AgenteEmitente"))
            VerificarPrincipalFuncionario(IdOuZero(r.Valor("Pessoa_Id_AgenteEmitente")));
        // A change to other fields, say Obs alone, is not priced again. The sender counts here
        // because the discount is checked together with the sender, so a new sender can make a
        // kept discount invalid.
        if (!r.Alterado("ValorTarifa") && !r.Alterado("EncomendaDescontoAutorizado_Id") &&
            !r.Alterado("Pessoa_Id_Remetente"))
            return;
        platform::Query q(&c);
        // campo reads these columns by position, so their order must match the indexes 0, 1 and 2
        // used below.
        q.SetSQL("SELECT Pessoa_Id_Remetente, IFNULL(EncomendaDescontoAutorizado_Id, 0), ValorTarifa FROM Encomenda "
                 "WHERE Id = :Id");
        q.ParamByName("Id").SetAsInteger(id);
        q.Open();
        if (q.IsEmpty()) return;  // the provider answers its own "not found"
        // Gives the value the row will have after the write: the packet's if it was changed,
        // otherwise the stored one. If only ValorTarifa changes, to 30, the check gets 30 with the
        // stored sender and discount. A field changed to null counts as changed, so clearing the
        // discount is checked as 0 and not as the old id.
        auto campo = [&](const char* nome, int i) { return r.Alterado(nome) ? r.Valor(nome) : q.Fields(i).Value(); };
        const int32_t remetente = IdOuZero(campo("Pessoa_Id_Remetente", 0));
        const int32_t desconto = IdOuZero(campo("EncomendaDescontoAutorizado_Id", 1));
        const Variant tarifa = campo("ValorTarifa", 2);
        // The three values are already held in locals; campo reads from the open query and must
        // not be called after this.
        q.Close();
        // The tariff and the discount are the server's, as a save by the methods takes them.
        encomenda::VerificarValoresEncomenda(c, id, remetente, desconto,
                                             tarifa.IsEmpty() ? platform::Currency() : tarifa.AsCurrency(), 0);
    };
    // Runs after the row is written, when the auto-increment field Encomenda_Id holds the new id.
    // A packet without pId is left alone. The value is 64-bit because CAST AS SIGNED gives a
    // 64-bit integer in MySQL.
    encomenda.DepoisDoRegistro = [](TRegistroProvedor& r) {
        // The client learns a new parcel's id in pId.
        if (r.Conjunto().empty() && r.Tipo() == RowState::Inserted && r.TemCampo("pId"))
            r.DefinirValor("pId", Variant(int64_t(IdOuZero(r.Valor("Encomenda_Id")))));
    };
    AddProvider("dtspEncomenda", CriarFonteProvedor(std::move(encomenda)));
}

// The one write path of the parcel methods: Id 0 inserts and then sets e.Id, any other Id updates
// that row. The checks and the statement share one transaction, and an error in any step rolls it
// back and reaches the caller unchanged. dinheiroNaInclusao allows the default form of payment on
// an insert; descontoVerificado is passed on to the value check as the discount already verified.
void TSMEncomendas::Gravar(TEncomenda& e, bool dinheiroNaInclusao, int32_t descontoVerificado) {
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    c.StartTransaction();
    try {
        // Decided once at the start, because e.Id is no longer 0 after a successful insert.
        const bool inclusao = e.Id == 0;
        // The rules run before the statement is even built, so a refusal raises its own message
        // and writes nothing.
        encomenda::VerificarGravacaoDoPrincipal(c, e.Id, IdDe(e.AgenciaEmitente), IdDe(e.AgenteEmitente));
        encomenda::VerificarValoresEncomenda(c, e.Id, IdDe(e.Remetente), e.DescontoAutorizado_Id, e.ValorTarifa,
                                             descontoVerificado);
        auto q = ContextoDe(*this).CriarADQueryGravacao();
        if (inclusao)
            q->SetSQL("INSERT INTO Encomenda (Seccionamento_Id_AgenciaEmitente, Pessoa_Id_AgenteEmitente, "
                      "Pessoa_Id_Remetente, Pessoa_Id_Destinatario, Pessoa_Docto_Destinatario, Pessoa_Nome_Destinatario, "
                      "Pessoa_Telefone_Destinatario, DataRegistro, HoraRegistro, EncomendaDescontoAutorizado_Id, Cortesia, "
                      "Confirmada, ValorDeclarado, ValorTarifa, FormaPagamento, Obs, Objeto, DataCaixa) VALUE "
                      "(:Agencia, :Agente, :Remetente, :Destinatario, :Docto, :Nome, :Telefone, :DataRegistro, "
                      ":HoraRegistro, :Desconto, :Cortesia, :Confirmada, :ValorDeclarado, :ValorTarifa, :FormaPagamento, "
                      ":Obs, :Objeto, :DataCaixa)");
        else
            q->SetSQL("UPDATE Encomenda SET Seccionamento_Id_AgenciaEmitente = :Agencia, Pessoa_Id_AgenteEmitente = "
                      ":Agente, Pessoa_Id_Remetente = :Remetente, Pessoa_Id_Destinatario = :Destinatario, "
                      "Pessoa_Docto_Destinatario = :Docto, Pessoa_Nome_Destinatario = :Nome, "
                      "Pessoa_Telefone_Destinatario = :Telefone, DataRegistro = :DataRegistro, HoraRegistro = "
                      ":HoraRegistro, EncomendaDescontoAutorizado_Id = :Desconto, Cortesia = :Cortesia, Confirmada = "
                      ":Confirmada, ValorDeclarado = :ValorDeclarado, ValorTarifa = :ValorTarifa, FormaPagamento = "
                      ":FormaPagamento, Obs = :Obs, Objeto = :Objeto, DataCaixa = :DataCaixa WHERE Encomenda.Id = :Id");
        // The insert and the update use the same parameter names, so one block of bindings serves
        // both. A new column must be added to both statements as well as here.
        q->ParamByName("Agencia").SetAsInteger(IdDe(e.AgenciaEmitente));
        q->ParamByName("Agente").SetAsInteger(IdDe(e.AgenteEmitente));
        q->ParamByName("Remetente").SetAsInteger(IdDe(e.Remetente));
        const int32_t destinatario = IdDe(e.Destinatario);
        if (destinatario != 0) {
            // A registered recipient: the free columns stay empty.
            q->ParamByName("Destinatario").SetAsInteger(destinatario);
            // Cleared and not just skipped, so that an update which replaces a typed-in recipient
            // with a registered one also removes the old document, name and phone.
            for (const char* p : {"Docto", "Nome", "Telefone"}) q->ParamByName(p).Clear(FieldType::String);
        } else {
            // The reverse case: without a registered person the reference is NULL and the typed-in
            // data is stored. CarregarEncomenda makes the same choice when it reads the row back.
            q->ParamByName("Destinatario").Clear(FieldType::Integer);
            q->ParamByName("Docto").SetAsString(e.Destinatario_Docto);
            q->ParamByName("Nome").SetAsString(e.Destinatario_Nome);
            q->ParamByName("Telefone").SetAsString(e.Destinatario_Telefone);
        }
        // The two columns keep one part each: DateOf takes the day and TimeOf the time of day, so
        // a value of 45292.75 gives day 45292 in the first and 18:00 in the second.
        q->ParamByName("DataRegistro").SetAsDate(platform::DateOf(e.DataRegistro));
        q->ParamByName("HoraRegistro").SetAsTime(platform::TimeOf(e.HoraRegistro));
        // No discount is 0 in the entity but NULL in the table.
        if (e.DescontoAutorizado_Id == 0) q->ParamByName("Desconto").Clear(FieldType::Integer);
        else q->ParamByName("Desconto").SetAsInteger(e.DescontoAutorizado_Id);
        q->ParamByName("Cortesia").SetAsString(e.Cortesia ? "1" : "0");
        q->ParamByName("Confirmada").SetAsString(e.Confirmada ? "1" : "0");
        q->ParamByName("ValorDeclarado").SetAsFloat(e.ValorDeclarado.ToDouble());
        q->ParamByName("ValorTarifa").SetAsFloat(e.ValorTarifa.ToDouble());
        // The default needs all three conditions: a new parcel, a caller that asks for it and an
        // empty form of payment. InserirEncomenda with an empty form stores "Dinheiro";
        // InserirAtualizarEncomenda stores it empty, and an update never replaces it. The entity
        // keeps its empty value, since only the parameter changes.
        q->ParamByName("FormaPagamento")
            .SetAsString(inclusao && dinheiroNaInclusao && e.FormaPagamento.empty() ? std::string("Dinheiro")
                                                                                    : e.FormaPagamento);
        q->ParamByName("Obs").SetAsString(e.Obs);
        q->ParamByName("Objeto").SetAsString(e.ObjetoStr);
        // Day 0 (30/12/1899) is "no cash date yet".
        if (platform::DateOf(e.DataCaixa).Value == 0) q->ParamByName("DataCaixa").Clear(FieldType::Date);
        else q->ParamByName("DataCaixa").SetAsDate(platform::DateOf(e.DataCaixa));
        // The insert has no :Id parameter, so it is bound for the update alone.
        if (!inclusao) q->ParamByName("Id").SetAsInteger(e.Id);
        // Found rows: an unchanged parcel still counts; none means no such parcel.
        if (q->ExecSQL() == 0) RaiseError(encomenda::kMsgEncomendaNaoEncontrada);
        // Asked on c, the connection that ran the insert, because MySQL keeps the last generated
        // id for each connection separately.
        if (inclusao) e.Id = ContextoDe(*this).GetLastInsertId(&c);
        // Still inside the try, so a failed commit also goes through the rollback below.
        c.Commit();
    } catch (...) {
        c.Rollback();
        throw;
    }
}

// Takes the entity by reference, so after an insert the caller finds the new id in it. With false,
// an empty form of payment is stored as it came.
void TSMEncomendas::InserirAtualizarEncomenda(TEncomenda& Encomenda) { Gravar(Encomenda, false); }

// Fills an entity from the JSON and saves it through Gravar, with the cash default switched on.
// Whether it inserts depends on the Id the entity ends up with: 0 creates a parcel, another value
// updates that one, and pEncomenda_Id returns the id in both cases.
void TSMEncomendas::InserirEncomenda(const boost::json::value& pEncomendaJSON, int32_t& pEncomenda_Id) {
    // Refused before the conversion, so a missing parcel gets its own message instead of becoming
    // an entity with default values.
    if (pEncomendaJSON.is_null()) RaiseError(encomenda::kMsgEncomendaNaoInformada);
    TEncomenda e;
    platform::rpc::TransferFromJson(pEncomendaJSON, e);
    Gravar(e, true);
    pEncomenda_Id = e.Id;
}

// Loads the parcel with its agency, agent, sender and recipient, then its return when there is
// one. An unknown id is not an error: the entity keeps its default values and Id, and the tariff
// step at the end runs for it as well.
TEncomenda TSMEncomendas::CarregarEncomenda(int32_t Encomenda_Id) {
    TEncomenda e;
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    // The key is named Id here, unlike in the provider, and the extra column supplies the agent's
    // usual name. f looks fields up by name, so the aliases in SqlEncomenda and the names below
    // must agree.
    q->SetSQL(SqlEncomenda("Id", ", PessoaAgente.NomeUsual AS AgenteEmitente_NomeUsual"));
    q->ParamByName("ID").SetAsInteger(Encomenda_Id);
    q->Open();
    if (!q->IsEmpty()) {
        auto f = [&](const char* nome) -> platform::Field& { return q->FieldByName(nome); };
        e.Id = f("Id").AsInteger();
        e.DataRegistro = platform::DateOf(f("DataRegistro").AsDateTime());
        e.HoraRegistro = platform::TimeOf(f("HoraRegistro").AsDateTime());
        // The nested objects are filled in place and not created here, so a TEncomenda must
        // already hold them when it is constructed.
        e.AgenciaEmitente->Id = f("AgenciaEmitente_Id").AsInteger();
        e.AgenciaEmitente->Codigo = f("AgenciaEmitente_Codigo").AsString();
        e.AgenciaEmitente->Descricao = f("AgenciaEmitente_Nome").AsString();
        e.AgenteEmitente->Id = f("Pessoa_Id_AgenteEmitente").AsInteger();
        e.AgenteEmitente->Codigo = f("AgenteEmitente_Codigo").AsString();
        e.AgenteEmitente->Nome = f("AgenteEmitente_Nome").AsString();
        e.AgenteEmitente->NomeUsual = f("AgenteEmitente_NomeUsual").AsString();
        e.Remetente->Id = f("Pessoa_Id_Remetente").AsInteger();
        e.Remetente->Nome = f("Remetente_Nome").AsString();
        // The query has already picked CPF or CNPJ by the person's type, so for a company this
        // field carries the CNPJ.
        e.Remetente->Fisica.CPF = f("Remetente_Docto").AsString();
        e.Remetente->Telefone1 = f("Remetente_Telefone").AsString();
        // Mirrors Gravar: a registered recipient fills Destinatario from the person's row,
        // otherwise the typed-in columns fill the three free fields. Just one of the two sets is
        // loaded.
        if (f("Pessoa_Id_Destinatario").AsInteger() != 0) {
            e.Destinatario->Id = f("Pessoa_Id_Destinatario").AsInteger();
            e.Destinatario->Nome = f("PessoaDestinatario_Nome").AsString();
            e.Destinatario->Telefone1 = f("PessoaDestinatario_Telefone").AsString();
            e.Destinatario->Fisica.CPF = f("PessoaDestinatario_CPFCNPJ").AsString();
        } else {
            e.Destinatario_Docto = f("Pessoa_Docto_Destinatario").AsString();
            e.Destinatario_Nome = f("Pessoa_Nome_Destinatario").AsString();
            e.Destinatario_Telefone = f("Pessoa_Telefone_Destinatario").AsString();
        }
        e.DescontoAutorizado_Id = f("EncomendaDescontoAutorizado_Id").AsInteger();
        e.Cortesia = f("Cortesia").AsInteger() != 0;
        e.Confirmada = f("Confirmada").AsInteger() != 0;
        // NULL becomes day 0, which Gravar turns back into NULL, so loading and saving a parcel
        // without a cash date does not invent one.
        e.DataCaixa = f("DataCaixa").IsNull() ? platform::TDateTime() : f("DataCaixa").AsDateTime();
        e.Obs = f("Obs").AsString();
        e.ObjetoStr = f("Objeto").AsString();
        e.ValorDeclarado = f("ValorDeclarado").AsCurrency();
        e.ValorTarifa = f("ValorTarifa").AsCurrency();
        e.FormaPagamento = f("FormaPagamento").AsString();
        // The latest return date from the subquery, or day 0 when the parcel has no return; the
        // test below relies on that zero.
        e.DataDevolucao = f("Devolucao").IsNull() ? platform::TDateTime() : f("Devolucao").AsDateTime();
    }
    // The details of a return are queried only when a return date was found, which spares a second
    // query for other parcels.
    if (e.DataDevolucao.Value != 0) {
        auto d = ContextoDe(*this).CriarADQueryLeitura();
        // Two registration dates meet here: DataRegistro is the parcel's, while the return's own
        // comes as DataOperacao. The agency is also the parcel's issuing agency, but the agent is
        // the one who recorded the return. The left joins keep the return when its agent or agency
        // row is missing.
        d->SetSQL("SELECT EncomendaDevolucao.Id, Encomenda.DataRegistro, EncomendaDevolucao.DataCaixa, "
                  "EncomendaDevolucao.DataRegistro AS DataOperacao, EncomendaDevolucao.HoraRegistro, "
                  "PessoaFuncionario.CodigoSAT AS AgenteEmitente_CodigoSAT, Pessoa.Nome AS AgenteEmitente_Nome, "
                  "AgenciaEmitente.Codigo AS AgenciaEmitente_Codigo, AgenciaEmitente.Nome AS AgenciaEmitente_Nome, "
                  "EncomendaDevolucao.Motivo "
                  "FROM EncomendaDevolucao JOIN Encomenda ON Encomenda.Id = EncomendaDevolucao.Encomenda_Id "
                  "LEFT JOIN Pessoa ON Pessoa.Id = EncomendaDevolucao.Pessoa_Id_AgenteEmitente "
                  "LEFT JOIN PessoaFuncionario ON PessoaFuncionario.Pessoa_Id = Pessoa.Id "
                  "LEFT JOIN Seccionamento AgenciaEmitente ON AgenciaEmitente.Id = "
                  "Encomenda.Seccionamento_Id_AgenciaEmitente "
                  "WHERE EncomendaDevolucao.Encomenda_Id = :Encomenda_Id ORDER BY EncomendaDevolucao.Id");
        d->ParamByName("Encomenda_Id").SetAsInteger(e.Id);
        d->Open();
        // Only the first row is read, which by the ordering is the return with the lowest id.
        if (!d->IsEmpty()) {
            // A reference into e, so the assignments below fill the entity's own return object.
            TEncomendaDevolucao& v = *e.Devolucao;
            auto f = [&](const char* nome) -> platform::Field& { return d->FieldByName(nome); };
            v.Id = f("Id").AsInteger();
            v.Encomenda_Id = e.Id;
            v.DataRegistro = f("DataRegistro").AsDateTime();
            v.DataCaixa = f("DataCaixa").IsNull() ? platform::TDateTime() : f("DataCaixa").AsDateTime();
            v.DataDevolucao = f("DataOperacao").IsNull() ? platform::TDateTime() : f("DataOperacao").AsDateTime();
            v.HoraRegistro = f("HoraRegistro").IsNull() ? platform::TDateTime() : f("HoraRegistro").AsDateTime();
            v.AgenteEmitente->CodigoSAT = f("AgenteEmitente_CodigoSAT").AsString();
            v.AgenteEmitente->Nome = f("AgenteEmitente_Nome").AsString();
            v.AgenciaEmitente->Codigo = f("AgenciaEmitente_Codigo").AsString();
            v.AgenciaEmitente->Descricao = f("AgenciaEmitente_Nome").AsString();
            v.Motivo = f("Motivo").AsString();
        }
    }
    // Last, so that it receives the entity with everything loaded above. It is also called when no
    // parcel was found and must cope with an entity of default values.
    CalcularValorTarifa(e);
    return e;
}

// Built on CarregarEncomenda, so a field added there reaches both forms once the JSON transfer
// knows it.
boost::json::value TSMEncomendas::CarregarEncomendaJSON(int32_t Encomenda_Id) {
    return platform::rpc::TransferToJson(CarregarEncomenda(Encomenda_Id));
}
