// uConsultasRegrasVenda: the sale's own look-ups on the caller's connection (see
// uConsultasRegrasVenda.h).
#include "sales/queries/uConsultasRegrasVenda.h"

#include "base/KaNumbers.h"
#include "base/KaUtils.h"
#include "base/uUtil.h"
#include "host/uLog.h"
#include "host/uSMContainer.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace consultasregrasvenda {

namespace {

// Takes the first column of the current row, so the query must already be open. The guard covers a
// missing row only, not a null column.
std::string TextoOuVazio(platform::Query& q) {
    return q.Eof() ? std::string() : q.Fields(0).AsString();
}
// The counterpart for numbers, where a missing row and a stored 0 look the same to the caller.
int32_t InteiroOuZero(platform::Query& q) {
    return q.Eof() ? 0 : q.Fields(0).AsInteger();
}

}  // namespace

// ---- Ticket amounts ----

std::string CalcularIdentificadorSCD(platform::Connection& c) {
    platform::Query q(&c);
    q.Open("SELECT Func_CalcularIdenficadorSCD() AS Identificador");
    return TextoOuVazio(q);
}

// Lets the database add the fare and its charges for one ticket.
platform::Currency ValorTotalPassagem(platform::Connection& c, int32_t iPassagem_Id) {
    platform::Query q(&c);
    q.SetSQL("SELECT Tarifa + TaxaEmb + Seguro + Pedagio + Balsa AS Total FROM DaROD.MSGPA50 WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(iPassagem_Id);
    q.Open();
    // In SQL a sum with one null part is null as a whole, so a ticket with any of the five amounts
    // missing gives 0, just as an unknown ticket does.
    if (q.Eof() || q.Fields(0).IsNull()) return platform::Currency();
    return q.Fields(0).AsCurrency();
}

// ---- Intermediation and service fee ----

platform::Currency SeccionamentoPercentualIntermediacao(platform::Connection& c,
                                                        const std::string& sSeccionamento_Codigo) {
    platform::Query q(&c);
    q.SetSQL("SELECT IntermediacaoPercentagem FROM Seccionamento WHERE Codigo = :Codigo");
    q.ParamByName("Codigo").SetAsString(sSeccionamento_Codigo);
    q.Open();
    // An unknown code, a null and a stored 0 all come back as 0, which
    // EmpresaSeccionamentoPercentualIntermediacao takes as "not set".
    return q.Eof() || q.Fields(0).IsNull() ? platform::Currency() : q.Fields(0).AsCurrency();
}

platform::Currency EmpresaPercentualIntermediacao(platform::Connection& c, const std::string& sEmpres_Codigo) {
    platform::Query q(&c);
    q.SetSQL("SELECT PercentualIntermediacao FROM PessoaEmpresa WHERE Codigo = :Codigo");
    q.ParamByName("Codigo").SetAsString(sEmpres_Codigo);
    q.Open();
    // Follows the same convention as the percentage of the Seccionamento: 0 stands for no
    // percentage, whatever the reason.
    return q.Eof() || q.Fields(0).IsNull() ? platform::Currency() : q.Fields(0).AsCurrency();
}

// The percentage of the Seccionamento takes precedence and that of the company is the fallback.
// With 3 and 5 the result is 3; with 0 and 5 it is 5. A 0 on the Seccionamento therefore cannot
// switch off the company's percentage.
platform::Currency EmpresaSeccionamentoPercentualIntermediacao(platform::Connection& c,
                                                               const std::string& sEmpresa_Codigo,
                                                               const std::string& sSeccionamento_Codigo) {
    // One log file per day. The name is built once, so all lines of a call go to the same file
    // even when the day changes in between.
    const std::string arquivo = "LogIntermedicao/" + platform::FormatDateTime("dd-mm-yy", LogNow()) + ".txt";
    Servidor().LogTXT("Entrou validação percentual intermediação Empresa: " + sEmpresa_Codigo +
                          " Seccionamento: " + sSeccionamento_Codigo,
                      arquivo);
    const platform::Currency agencia = SeccionamentoPercentualIntermediacao(c, sSeccionamento_Codigo);
    if (agencia.ToDouble() != 0) {
        Servidor().LogTXT("Entrou taxa de intermediação do seccionamento: Seccionamento: " + sSeccionamento_Codigo +
                              " intermediação percentual: " + platform::CurrToStr(agencia),
                          arquivo);
        return agencia;
    }
    // The company is queried only when the Seccionamento gave nothing, so a call costs one or two
    // look-ups.
    const platform::Currency empresa = EmpresaPercentualIntermediacao(c, sEmpresa_Codigo);
    if (empresa.ToDouble() != 0) {
        Servidor().LogTXT("Entrou taxa de intermediação empresa: Empresa: " + sEmpresa_Codigo + "  Seccionamento: " +
                              sSeccionamento_Codigo + " intermediação percentual: " + platform::CurrToStr(empresa),
                          arquivo);
        return empresa;
    }
    // Neither level has a percentage; the log then holds only the entry line of this call.
    return platform::Currency();
}

namespace {

// Writes the fare to the ticket and to its complement, along with one pair of value and percentage
// columns. The column names become part of the statement, since a parameter can stand only for a
// value, so they must be fixed names such as the callers pass. No transaction is opened here: the
// two updates stand or fall together only inside one held by the caller.
void AtualizarTarifaPassagem(platform::Connection* c, int32_t id, platform::Currency tarifa, const char* colunaValor,
                             platform::Currency valor, const char* colunaPercentual, platform::Currency percentual) {
    platform::Query q(c);
    q.SetSQL("UPDATE DaROD.MSGPA50 SET Tarifa = :Tarifa WHERE Id = :Id");
    q.ParamByName("Tarifa").SetAsCurrency(tarifa);
    q.ParamByName("Id").SetAsInteger(id);
    q.ExecSQL();
    // The same query object gets a new statement, so every parameter is set again, including the
    // fare and the id. TarifaReal receives the same fare as the ticket itself.
    q.SetSQL(std::string("UPDATE DaROD.MSGPA50Complemento SET TarifaReal = :Tarifa, ") + colunaValor + " = :Valor, " +
             colunaPercentual + " = :Percentual WHERE MSGPA50_Id = :Id");
    q.ParamByName("Tarifa").SetAsCurrency(tarifa);
    q.ParamByName("Valor").SetAsCurrency(valor);
    q.ParamByName("Percentual").SetAsCurrency(percentual);
    q.ParamByName("Id").SetAsInteger(id);
    q.ExecSQL();
}

}  // namespace

// Stores the fare together with the intermediation pair; the service fee columns are not touched.
bool AtualizarIntermediacaoPassagem(platform::Connection& c, int32_t iPassagem_Id, platform::Currency vTarifa,
                                    platform::Currency vIntermedicao, platform::Currency vPercentual) {
    AtualizarTarifaPassagem(&c, iPassagem_Id, vTarifa, "IntermediacaoValor", vIntermedicao, "IntermediacaoPercentagem",
                            vPercentual);
    // The number of rows changed is not checked, so true does not tell whether the ticket exists.
    return true;
}

// Does the same for the service fee pair and leaves the intermediation columns as they are. Both
// functions write the fare, so when both are called for a ticket the later one decides it.
bool AtualizarTaxaServicoPassagem(platform::Connection& c, int32_t iPassagem_Id, platform::Currency vTarifa,
                                  platform::Currency vTaxaServico, platform::Currency vPercentual) {
    AtualizarTarifaPassagem(&c, iPassagem_Id, vTarifa, "TaxaServicoValor", vTaxaServico, "TaxaServicoPercentagem",
                            vPercentual);
    return true;
}

// ---- Promotional seats ----

std::string ListaPoltronaEspecial_AcaoPromocional(platform::Connection& c, int32_t Viagem_Id,
                                                  const std::string& Agencia_Codigo,
                                                  const std::string& TipoBilhete_Codigo,
                                                  platform::TDateTime Viagem_Data, bool RetornarStringList) {
    platform::Query q(&c);
    // Seats are found through the special-seat records of the trip whose sale rule has the given
    // ticket type and passes the frequency function for that day and agency. The seat is cast to a
    // number for sorting, because as text "10" would come before "9".
    q.SetSQL(
        "SELECT Numero.Poltrona FROM ViagemPoltronaEspecial AS Especial "
        "JOIN ViagemPoltronaEspecialNumero AS Numero ON Numero.ViagemPoltronaEspecial_Id = Especial.Id "
        "JOIN VendaBilhete ON VendaBilhete.Id = Especial.VendaBilhete_Id "
        "JOIN TipoBilhete ON TipoBilhete.Id = VendaBilhete.TipoBilhete_Id "
        "WHERE Especial.Viagem_Id = :Viagem_Id AND Especial.Tipo = 'Ação promocional' "
        "AND TipoBilhete.Codigo = :TipoBilhete_Codigo "
        "AND Func_VendaBilheteFrequencia(VendaBilhete.Id, :Viagem_Data, :Agencia_Codigo) "
        "ORDER BY CAST(Numero.Poltrona AS UNSIGNED)");
    q.ParamByName("Viagem_Id").SetAsInteger(Viagem_Id);
    q.ParamByName("TipoBilhete_Codigo").SetAsString(TipoBilhete_Codigo);
    // Only the day is passed on; a time in the argument has no effect.
    q.ParamByName("Viagem_Data").SetAsDate(platform::DateOf(Viagem_Data));
    q.ParamByName("Agencia_Codigo").SetAsString(Agencia_Codigo);
    q.Open();
    std::string r;
    for (q.First(); !q.Eof(); q.Next()) {
        // Seats come as text and are brought to two digits: " 7" becomes "07" and "12" stays. A
        // text that is no number counts as 0 and shows as "00" instead of raising an error.
        const std::string poltrona = PadZerosInt(platform::StrToIntDef(TrimStr(q.Fields(0).AsString()), 0), 2);
        // For seats 7 and 12 the list form is "07" and "12", each followed by a line break, the
        // last one too. The other form is "07, 12", with the separator only between seats. Without
        // seats both are empty.
        if (RetornarStringList)
            r += poltrona + "\r\n";
        else
            r += (r.empty() ? "" : ", ") + poltrona;
    }
    return r;
}

int32_t QtdPoltronaEspecial_AcaoPromocional(platform::Connection& c, int32_t Viagem_Id,
                                            const std::string& Agencia_Codigo, int32_t VendaBilhete_Id,
                                            platform::TDateTime Viagem_Data) {
    platform::Query q(&c);
    // The first query turns the sale rule's id into its ticket type code, and the second searches
    // by that code. Any confirmed rule of the same type can therefore answer, not just the one
    // given.
    q.SetSQL(
        "SELECT TipoBilhete.Codigo FROM VendaBilhete JOIN TipoBilhete ON TipoBilhete.Id = VendaBilhete.TipoBilhete_Id "
        "WHERE VendaBilhete.Id = :Id AND VendaBilhete.Confirmado = 1");
    q.ParamByName("Id").SetAsInteger(VendaBilhete_Id);
    q.Open();
    // The code must be copied out before the query object takes its next statement. An unknown or
    // unconfirmed rule leaves it empty, and the search then runs with an empty code.
    const std::string tipo = TextoOuVazio(q);
    // When several rules match, the one with the highest id gives the quantity; quantities are not
    // added up.
    q.SetSQL(
        "SELECT Especial.Quantidade FROM ViagemPoltronaEspecial AS Especial "
        "JOIN VendaBilhete ON VendaBilhete.Id = Especial.VendaBilhete_Id AND VendaBilhete.Confirmado = 1 "
        "JOIN TipoBilhete ON TipoBilhete.Id = VendaBilhete.TipoBilhete_Id "
        "WHERE Especial.Viagem_Id = :Viagem_Id AND Especial.Tipo = 'Ação promocional' "
        "AND TipoBilhete.Codigo = :Tipo "
        "AND Func_VendaBilheteFrequencia(VendaBilhete.Id, :Viagem_Data, :Agencia_Codigo) "
        "ORDER BY VendaBilhete.Id DESC LIMIT 1");
    q.ParamByName("Viagem_Id").SetAsInteger(Viagem_Id);
    q.ParamByName("Tipo").SetAsString(tipo);
    q.ParamByName("Viagem_Data").SetAsDate(platform::DateOf(Viagem_Data));
    q.ParamByName("Agencia_Codigo").SetAsString(Agencia_Codigo);
    q.Open();
    // No matching promotion gives 0.
    return InteiroOuZero(q);
}

// ---- Sale by travel date ----

bool VendaPorDataViagemVigencia(platform::Connection& c, platform::TDateTime DataViagem) {
    // Tells whether a travel day falls in a validity period of a type 2 rule. BuscarTarifaDesconto
    // uses the answer to choose between the travel date and the operation date.
    platform::Query q(&c);
    // A null limit leaves the period open on that side, and both limits belong to it. A period
    // with a cancellation record never counts, but one other valid period is enough for a yes.
    q.SetSQL(
        "SELECT 1 FROM RegrasPorData "
        "JOIN RegrasPorDataVigencia ON RegrasPorDataVigencia.RegrasPorData_Id = RegrasPorData.Id "
        "JOIN Vigencia ON Vigencia.Id = RegrasPorDataVigencia.Vigencia_Id "
        "WHERE RegrasPorData.Tipo = 2 "
        "AND (Vigencia.DataInicial IS NULL OR Vigencia.DataInicial <= :Dia) "
        "AND (Vigencia.DataFinal IS NULL OR Vigencia.DataFinal >= :Dia) "
        "AND NOT EXISTS (SELECT 1 FROM VigenciaCancel WHERE VigenciaCancel.Vigencia_Id = Vigencia.Id) "
        "LIMIT 1");
    // The list names the four tables that the statement reads, so keep the two in step when a join
    // changes.
    q.SetReferencia({"RegrasPorData", "RegrasPorDataVigencia", "Vigencia", "VigenciaCancel"});
    // The time is cut off because the limits are compared by day: with a time left in, a trip at
    // 10:30 on the last day could fall after DataFinal.
    q.ParamByName("Dia").SetAsDate(platform::DateOf(DataViagem));
    q.Open();
    return !q.Eof();
}

// ---- Insurer gateway ----

std::string VaiSeguroInsurenceGatewayParam(platform::Connection& c, const std::string& Index_Key) {
    // Works in two steps: finds the insurer's gateway, then reads one of its parameters by key.
    platform::Query q(&c);
    // If several gateways are configured, the one with the highest id is used, so a newly added
    // one takes over along with its own parameters.
    q.SetSQL(
        "SELECT Id FROM KaPassagem.Gateway WHERE type = 'VaiSeguro' AND category = 'insurance' "
        "ORDER BY Id DESC LIMIT 1");
    q.Open();
    // A missing gateway is an error that stops the caller, whereas a missing parameter further
    // down only gives an empty text.
    if (q.Eof())
        throw platform::Exception("Não existe Gateway configurado para o Type \"VaiSeguro\" e Category \"Insurance\"");
    const int32_t gateway = int32_t(q.Fields(0).AsInteger());
    platform::Query p(&c);
    p.SetSQL("SELECT index_value FROM KaPassagem.Gateway_Param WHERE Gateway_Id = :G AND Index_Key = :K LIMIT 1");
    p.ParamByName("G").SetAsInteger(gateway);
    p.ParamByName("K").SetAsString(Index_Key);
    p.Open();
    // A key that is absent and one stored as null look the same to the caller, which has to handle
    // the empty text itself.
    return p.Eof() || p.Fields(0).IsNull() ? std::string() : p.Fields(0).AsString();
}

}  // namespace consultasregrasvenda
