// uSMVendaBilhete: the ticket types for sale (see uSMVendaBilhete.h).
#include "sales/recording/uSMVendaBilhete.h"

#include <string>

#include "host/uContextoChamada.h"
#include "platform/core/Convert.h"
#include "platform/db/Query.h"
#include "pricing/uSMEventoComum.h"

namespace {

// The agency's state and whether the date is a holiday there, as one row to join; :Data
// and :Seccionamento_Id are bound by the statement.
constexpr const char* kAgencia =
    "(SELECT U.UF_Id_Poder, EXISTS (SELECT 1 FROM Feriado WHERE "
    "   ((Feriado.Tipo = 'Móvel' AND Feriado.DataMovel = :Data) "
    "    OR (Feriado.Tipo = 'Fixo' AND Feriado.Dia = DAY(:Data) AND Feriado.Mes = MONTH(:Data))) "
    "   AND (Feriado.UF_Id IS NULL OR Feriado.UF_Id = U.UF_Id_Poder)) AS eFeriado "
    " FROM (SELECT (SELECT Localidade.UF_Id FROM Seccionamento "
    "         JOIN Localidade ON Localidade.Id = Seccionamento.Localidade_Id "
    "        WHERE Seccionamento.Id = :Seccionamento_Id) AS UF_Id_Poder) AS U) AS Agencia ";

// Whether the rule VendaBilhete runs on :Data at the agency above.
constexpr const char* kFrequenciaOk =
    "EXISTS (SELECT 1 FROM VendaBilheteFrequencia "
    "  JOIN Frequencia ON Frequencia.Id = VendaBilheteFrequencia.Frequencia_Id "
    "  JOIN FrequenciaVigencia ON FrequenciaVigencia.Frequencia_Id = Frequencia.Id "
    "  JOIN Vigencia ON Vigencia.Id = FrequenciaVigencia.Vigencia_Id "
    " WHERE VendaBilheteFrequencia.VendaBilhete_Id = VendaBilhete.Id "
    "   AND (Vigencia.DataInicial IS NULL OR Vigencia.DataInicial <= :Data) "
    "   AND (Vigencia.DataFinal IS NULL OR Vigencia.DataFinal >= :Data) "
    "   AND NOT EXISTS (SELECT 1 FROM VigenciaCancel WHERE VigenciaCancel.Vigencia_Id = Vigencia.Id) "
    "   AND (ELT(WEEKDAY(:Data) + 1, Frequencia.Segunda, Frequencia.Terca, Frequencia.Quarta, "
    "            Frequencia.Quinta, Frequencia.Sexta, Frequencia.Sabado, Frequencia.Domingo) = 1 "
    "        OR (Agencia.eFeriado AND Frequencia.Feriado = 'Incluir')) "
    "   AND NOT (Agencia.eFeriado AND Frequencia.Feriado = 'Excluir'))";

// Puts a caller's columns, condition and order around the shared in-force test. The three
// arguments are pasted in as SQL text, so pass literals and bind values as parameters. Every
// statement built here needs :Data and :Seccionamento_Id bound, plus whatever the condition names.
// On a holiday falling on a Wednesday, WEEKDAY + 1 gives 3 and picks Quarta: a frequency with
// Quarta = 0 and Feriado 'Incluir' passes, while one with Quarta = 1 and 'Excluir' does not.
std::string RegrasVigentes(const std::string& colunas, const std::string& condicao, const std::string& ordem) {
    // Agencia yields exactly one row even for an unknown agency, so the CROSS JOIN neither drops
    // nor repeats a rule. The state is then null and just the national holidays count.
    // FrequenciaOk can be the constant 1 because the WHERE has already removed the rules that fail
    // the test.
    return "SELECT " + colunas + ", Agencia.UF_Id_Poder, Agencia.eFeriado, 1 AS FrequenciaOk " +
           "FROM VendaBilhete JOIN TipoBilhete ON TipoBilhete.Id = VendaBilhete.TipoBilhete_Id CROSS JOIN " +
           kAgencia + "WHERE VendaBilhete.Confirmado = 1 AND " + condicao + " AND " + kFrequenciaOk + " ORDER BY " +
           ordem;
}

// Reads a flag column: null and any number other than 1 count as off.
bool Ligado(platform::Query& q, const char* campo) {
    const auto& f = q.FieldByName(campo);
    return !f.IsNull() && f.AsInteger() == 1;
}

}  // namespace

void TSMVendaBilhete::Publish(platform::rpc::MethodTable<TSMVendaBilhete>& t) {
    using platform::rpc::Out;
    // The names follow the order of the method's parameters. VendaBilhete carries no Out mark
    // although the method fills it, because the caller's own object also comes in.
    t.Publish("ExisteVendaBilhete", &TSMVendaBilhete::ExisteVendaBilhete,
              {"TipoBilhete_Codigo", "Seccionamento_Id", "DataVenda", "Idade", "VendaBilhete"}).Reads();
    t.Publish("ConsultarDescontoFaixaEtaria", &TSMVendaBilhete::ConsultarDescontoFaixaEtaria,
              {"VendaBilhete_Id", "Idade", Out("Percentagem")}).Reads();
    t.Publish("ListarTiposDeBilhetesParaVendaPDV", &TSMVendaBilhete::ListarTiposDeBilhetesParaVendaPDV,
              {"Seccionamento_Id", "DataVenda"}).Reads();
    t.Publish("TipoBilheteClassificacao", &TSMVendaBilhete::TipoBilheteClassificacao,
              {"TipoBilhete_Descricao", "AgenciaEmitente_Codigo"}).Reads();
    t.Publish("TipoBilhetePorDescricao", &TSMVendaBilhete::TipoBilhetePorDescricao, {"TipoBilhete_Descricao"}).Reads();
    t.Publish("TipoBilheteIntransferivel", &TSMVendaBilhete::TipoBilheteIntransferivel, {"TipoBilhete_Codigo"}).Reads();
    t.Publish("TiposBilhetesIntranferiveis", &TSMVendaBilhete::TiposBilhetesIntranferiveis, {}).Reads();
}

// Finds the rule, copies it into VendaBilhete and then lets an age band override the discount.
// Idade serves that last step alone: a true result does not mean that the passenger's age was
// accepted.
bool TSMVendaBilhete::ExisteVendaBilhete(const std::string& TipoBilhete_Codigo, int32_t Seccionamento_Id,
                                         TDateTime DataVenda, int32_t Idade,
                                         std::shared_ptr<TVendaBilhete>& VendaBilhete) {
    platform::Query q(ContextoDe(*this).ConexaoMysqlGravacao());
    // The LIMIT travels in the order argument, which ends the statement. Several rules of a type
    // may be in force at once, and the lowest id wins.
    q.SetSQL(RegrasVigentes(
        "VendaBilhete.Id, VendaBilhete.DescontoTipo, VendaBilhete.DescontoValor, VendaBilhete.ImprimirBilhete, "
        "VendaBilhete.ImprimirBilheteMensagem, VendaBilhete.IncluirTaxaEmbarque, VendaBilhete.IncluirSeguro, "
        "VendaBilhete.IncluirPedagio, VendaBilhete.IncluirOutros, VendaBilhete.ValidarIdadeMinima, "
        "VendaBilhete.ValidarIdadeMaxima, VendaBilhete.MenuVendaTipo, VendaBilhete.BilheteMensagem, "
        "VendaBilhete.PermitirAplicarDesconto, VendaBilhete.PermitirDescontoFaixaEtaria, "
        "VendaBilhete.TipoBilhete_Id, TipoBilhete.Codigo, TipoBilhete.Descricao",
        "TipoBilhete.Codigo = :Codigo", "VendaBilhete.Id LIMIT 1"));
    q.ParamByName("Codigo").SetAsString(TipoBilhete_Codigo);
    q.ParamByName("Seccionamento_Id").SetAsInteger(Seccionamento_Id);
    // Just the day is bound. A sale on the 10th at 15:30 is tested as the 10th, so a validity
    // whose last day is the 10th still holds it.
    q.ParamByName("Data").SetAsDate(platform::DateOf(DataVenda));
    q.Open();
    if (q.IsEmpty()) return false;
    // An object is created only once a rule is found, so a null pointer stays null on a false
    // result. An object sent by the caller is reused, and any field not assigned below keeps the
    // value it came with.
    if (!VendaBilhete) VendaBilhete = std::make_shared<TVendaBilhete>();
    TVendaBilhete& v = *VendaBilhete;
    v.VendaBilhete_Id = q.FieldByName("Id").AsInteger();
    v.DescontoTipo = q.FieldByName("DescontoTipo").AsString();
    v.DescontoValor = q.FieldByName("DescontoValor").AsCurrency();
    v.ImprimirBilhete = Ligado(q, "ImprimirBilhete");
    v.ImprimirBilheteMensagem = Ligado(q, "ImprimirBilheteMensagem");
    v.IncluirTaxaEmbarque = Ligado(q, "IncluirTaxaEmbarque");
    v.IncluirSeguro = Ligado(q, "IncluirSeguro");
    v.IncluirPedagio = Ligado(q, "IncluirPedagio");
    v.IncluirOutros = Ligado(q, "IncluirOutros");
    // The age limits are handed over for the caller to apply; nothing here compares them with
    // Idade.
    v.ValidarIdadeMinima = q.FieldByName("ValidarIdadeMinima").AsInteger();
    v.ValidarIdadeMaxima = q.FieldByName("ValidarIdadeMaxima").AsInteger();
    // The stored text must match exactly, accent included. Rules with this value are not in
    // ListarTiposDeBilhetesParaVendaPDV, which asks for the individual-item value.
    v.HabilitarNoMenuAcaoPromocional = q.FieldByName("MenuVendaTipo").AsString() == "Menu como Ação Promocional";
    v.BilheteMensagem = q.FieldByName("BilheteMensagem").AsString();
    v.PermitirAplicarDesconto = Ligado(q, "PermitirAplicarDesconto");
    v.PermitirDescontoFaixaEtaria = Ligado(q, "PermitirDescontoFaixaEtaria");
    v.TipoBilhete_Id = q.FieldByName("TipoBilhete_Id").AsInteger();
    v.Codigo = q.FieldByName("Codigo").AsString();
    v.Descricao = q.FieldByName("Descricao").AsString();
    // The state is null when the agency or its locality is not found; 0 tells the caller so.
    v.UF_Id_Poder = q.FieldByName("UF_Id_Poder").IsNull() ? 0 : q.FieldByName("UF_Id_Poder").AsInteger();
    v.eFeridado = Ligado(q, "eFeriado");
    // A row can come back only if the frequency test in the WHERE held, so no column has to be
    // read.
    v.FrequenciaOk = true;
    Currency faixa;
    // The band is queried only when the rule permits it, and it replaces the value while
    // DescontoTipo stays. With a DescontoValor of 50 and a band from 60 to 64 at 30, age 62 gives
    // 30 and age 59 keeps 50.
    if (v.PermitirDescontoFaixaEtaria && ConsultarDescontoFaixaEtaria(v.VendaBilhete_Id, Idade, faixa))
        v.DescontoValor = faixa;
    return true;
}

// Tests that the rule is confirmed but not that it is in force on a date: ExisteVendaBilhete has
// done that before it calls, and a direct caller must do so itself. Where bands overlap, the
// lowest id decides.
bool TSMVendaBilhete::ConsultarDescontoFaixaEtaria(int32_t VendaBilhete_Id, int32_t Idade, Currency& Percentagem) {
    platform::Query q(ContextoDe(*this).ConexaoMysqlGravacao());
    q.SetSQL("SELECT Faixa.Percentagem FROM VendaBilheteDescontoFaixaEtaria AS Faixa "
             "JOIN VendaBilhete ON VendaBilhete.Id = Faixa.VendaBilhete_Id AND VendaBilhete.Confirmado = 1 "
             "WHERE Faixa.VendaBilhete_Id = :Id AND :Idade BETWEEN Faixa.IdadeInicial AND Faixa.IdadeFinal "
             "ORDER BY Faixa.Id LIMIT 1");
    q.ParamByName("Id").SetAsInteger(VendaBilhete_Id);
    q.ParamByName("Idade").SetAsInteger(Idade);
    q.Open();
    if (q.IsEmpty()) {
        // The output is reset so that a value left from an earlier call cannot pass for a
        // discount.
        Percentagem = Currency();
        return false;
    }
    Percentagem = q.Fields(0).AsCurrency();
    return true;
}

// Gives one row per rule, not per type: a type with two individual-item rules in force appears
// twice, in the order of the rules' ids.
platform::Variant TSMVendaBilhete::ListarTiposDeBilhetesParaVendaPDV(int32_t Seccionamento_Id, TDateTime DataVenda) {
    platform::Query q(ContextoDe(*this).ConexaoMysqlGravacao());
    // Id in the result is the ticket type's id, not the rule's, although the rows are sorted by
    // the latter.
    q.SetSQL(RegrasVigentes("VendaBilhete.TipoBilhete_Id AS Id, TipoBilhete.Codigo, TipoBilhete.Descricao, "
                            "TipoBilhete.Classificacao",
                            "VendaBilhete.MenuVendaTipo = 'Menu como item individual'", "VendaBilhete.Id"));
    q.ParamByName("Seccionamento_Id").SetAsInteger(Seccionamento_Id);
    q.ParamByName("Data").SetAsDate(platform::DateOf(DataVenda));
    q.Open();
    return evento::Pacote(q);
}

// Takes the newest confirmed rule, the opposite end from ExisteVendaBilhete: with rules 7 and 12
// of one type in force, this returns 12 and that one 7. The day is the database's current date,
// not a sale date from the caller, and the test is the stored function
// Func_VendaBilheteFrequencia, which takes the agency's code.
platform::Variant TSMVendaBilhete::TipoBilheteClassificacao(const std::string& TipoBilhete_Descricao,
                                                           const std::string& AgenciaEmitente_Codigo) {
    platform::Query q(ContextoDe(*this).ConexaoMysqlGravacao());
    // The categories are gathered in a subquery so that a rule with several of them stays one row,
    // for example '2,4' in the order they were linked; a rule with none gives null. The LEFT JOIN
    // keeps rules with no issuing state, whose UFEmitente becomes an empty text.
    q.SetSQL("SELECT TipoBilhete.Codigo, TipoBilhete.Classificacao, IFNULL(Uf.Sigla, '') AS UFEmitente, "
             "VendaBilhete.TipoTrecho, VendaBilhete.Id AS VendaBilhete_Id, "
             "TipoBilhete.Descricao AS TipoBilhete_Descricao, "
             "(SELECT GROUP_CONCAT(TipoVeiculo.CategoriaSAT ORDER BY VendaBilheteCategoria.Id SEPARATOR ',') "
             "   FROM VendaBilheteCategoria JOIN TipoVeiculo ON TipoVeiculo.Id = VendaBilheteCategoria.TipoVeiculo_Id "
             "  WHERE VendaBilheteCategoria.VendaBilhete_Id = VendaBilhete.Id) AS Categorias "
             "FROM VendaBilhete JOIN TipoBilhete ON TipoBilhete.Id = VendaBilhete.TipoBilhete_Id "
             "LEFT JOIN Uf ON Uf.Id = VendaBilhete.UFEmitente_Id "
             "WHERE VendaBilhete.Confirmado = 1 AND TipoBilhete.Descricao = :Descricao "
             "  AND Func_VendaBilheteFrequencia(VendaBilhete.Id, CURRENT_DATE, :Agencia) "
             "ORDER BY VendaBilhete.Id DESC LIMIT 1");
    q.ParamByName("Descricao").SetAsString(TipoBilhete_Descricao);
    q.ParamByName("Agencia").SetAsString(AgenciaEmitente_Codigo);
    q.Open();
    return evento::Pacote(q);
}

// Reads the type itself, whether or not a rule sells it. Descriptions may repeat, so the lowest
// code is returned; no match and a null code both give an empty string.
std::string TSMVendaBilhete::TipoBilhetePorDescricao(const std::string& TipoBilhete_Descricao) {
    platform::Query q(ContextoDe(*this).ConexaoMysqlLeitura());
    q.SetSQL("SELECT Codigo FROM TipoBilhete WHERE Descricao = :Descricao ORDER BY Codigo LIMIT 1");
    q.ParamByName("Descricao").SetAsString(TipoBilhete_Descricao);
    q.Open();
    return q.IsEmpty() || q.Fields(0).IsNull() ? std::string() : q.Fields(0).AsString();
}

// False covers an unknown code as well as a transferable type, so it does not prove that the type
// exists.
bool TSMVendaBilhete::TipoBilheteIntransferivel(const std::string& TipoBilhete_Codigo) {
    platform::Query q(ContextoDe(*this).ConexaoMysqlLeitura());
    q.SetSQL("SELECT 1 FROM TipoBilhete WHERE Codigo = :Codigo AND Intransferivel = 1");
    q.ParamByName("Codigo").SetAsString(TipoBilhete_Codigo);
    q.Open();
    return !q.IsEmpty();
}

platform::Variant TSMVendaBilhete::TiposBilhetesIntranferiveis() {
    platform::Query q(ContextoDe(*this).ConexaoMysqlLeitura());
    // Every column of TipoBilhete goes to the client, so a change to the table's columns changes
    // this result too.
    q.SetSQL("SELECT * FROM TipoBilhete WHERE Intransferivel = 1 ORDER BY Codigo");
    q.Open();
    return evento::Pacote(q);
}
