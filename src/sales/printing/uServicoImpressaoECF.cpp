// uServicoImpressaoECF: what a fiscal printer (ECF) prints of a ticket, and the printers of a
// terminal's ticket-form products. The print record is one flat row built in memory with
// the fields, types and sizes the fiscal point of sale loads; the other methods answer
// the fiscal items of a ticket before its cancellation, the receipt's heading (the
// company's centralising legal entity in the agency's state) and keep the printer of each
// product on a terminal.
// Part of TServicoImpressao (uServicoImpressao.h), on the connections it was given.
#include <cstdio>
#include <string>

#include "base/KaUtils.h"
#include "host/uSMContainer.h"
#include "sales/queries/uConsultasPagamento.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "sales/printing/uDonoTerminal.h"
#include "sales/printing/uServicoImpressao.h"

namespace {

using platform::FieldType;

// One column of the in-memory print record. CarregarDadosImpressaoECF turns the table of these
// into field definitions, so adding a column means adding an entry there and then filling it by
// the same name.
struct CampoECF {
    const char* nome;
    FieldType tipo;
    // Length of a String field; the other types carry 0.
    int tamanho;
};

// The print record, in the order the fiscal point of sale reads it.
const CampoECF kCamposECF[] = {
    {"Id", FieldType::Integer, 0},           {"Codigo", FieldType::String, 5},
    {"Empresa", FieldType::String, 5},       {"Modelo", FieldType::String, 10},
    {"Serie", FieldType::String, 5},         {"Bilhete", FieldType::String, 10},
    {"Descricao", FieldType::String, 50},    {"AgenciaEmitente_Codigo", FieldType::String, 4},
    {"AgenteEmitente_CodigoSAT", FieldType::String, 6}, {"Empresa_NomeUsual", FieldType::String, 25},
    {"Agencia_Emitente", FieldType::String, 50}, {"Agente_Nome", FieldType::String, 35},
    {"Agente_Login", FieldType::String, 25}, {"DataVenda", FieldType::Date, 0},
    {"HoraVenda", FieldType::Time, 0},       {"DataCaixa", FieldType::Date, 0},
    {"DataSaida", FieldType::Date, 0},       {"HoraSaida", FieldType::Time, 0},
    {"DataViagem", FieldType::Date, 0},      {"HoraViagem", FieldType::Time, 0},
    {"Linha_Codigo", FieldType::String, 5},  {"Sentido", FieldType::String, 5},
    {"Prefixo", FieldType::String, 15},      {"Categoria", FieldType::String, 2},
    {"Poltrona", FieldType::String, 2},      {"Origem_Codigo", FieldType::String, 4},
    {"Destino_Codigo", FieldType::String, 4}, {"Embarque_Codigo", FieldType::String, 4},
    {"Desembarque_Codigo", FieldType::String, 4}, {"Embarque", FieldType::String, 60},
    {"Desembarque", FieldType::String, 60},  {"ICMSVlr", FieldType::Float, 0},
    {"ICMS", FieldType::Float, 0},           {"OutrosVlr", FieldType::Float, 0},
    {"Outros", FieldType::Float, 0},         {"TipoPagamento", FieldType::String, 50},
    {"FormaPagamento", FieldType::String, 25}, {"Embarque_UF", FieldType::String, 2},
    {"Desembarque_UF", FieldType::String, 2}, {"Plataforma", FieldType::String, 6},
    {"UFEmb_Id", FieldType::Integer, 0},     {"UFDesemb_Id", FieldType::Integer, 0},
    {"TEF1Via", FieldType::String, 500},     {"TEF2Via", FieldType::String, 500},
    {"Viagem_Tipo", FieldType::String, 20},  {"Acerto_Valor", FieldType::Float, 0},
    {"Acerto_ValorPago", FieldType::Float, 0}, {"Tarifa", FieldType::Float, 0},
    {"Seguro", FieldType::Float, 0},         {"TaxaEmbarque", FieldType::Float, 0},
    {"Adicional", FieldType::Float, 0},      {"Pedagio", FieldType::Float, 0},
    {"Balsa", FieldType::Float, 0},          {"DescontoRecurso", FieldType::Float, 0},
    {"DescontoEfetivo", FieldType::Float, 0}, {"DescontoLimite", FieldType::Float, 0},
    {"DescontoAutorizado", FieldType::Float, 0}, {"DescontoItem_Id", FieldType::Integer, 0},
    {"TipoBilhete", FieldType::String, 2},   {"Situacao", FieldType::String, 1},
    {"Passageiro_Nome", FieldType::String, 100}, {"Passageiro_NumeroDocto", FieldType::String, 20},
    {"Passageiro_OrgExpDocto", FieldType::String, 10}, {"Passageiro_Telefone", FieldType::String, 15},
    {"ALP_Id", FieldType::Integer, 0},       {"Venda_Id", FieldType::Integer, 0},
    {"Cliente_Nome", FieldType::String, 35}, {"Cliente_Documento", FieldType::String, 20},
    {"VendaItem_Id", FieldType::Integer, 0}, {"Informatizado", FieldType::Boolean, 0},
    {"CodigoRecebimento", FieldType::Integer, 0}, {"Layout", FieldType::String, 1500},
    {"Impressora", FieldType::String, 50},   {"LPP", FieldType::String, 50},
    {"Altura", FieldType::Integer, 0},       {"Largura", FieldType::Integer, 0},
    {"TituloImpressao", FieldType::String, 50}, {"DataRegistro", FieldType::Date, 0},
    {"HoraRegistro", FieldType::Time, 0},    {"Tipo", FieldType::String, 10},
    {"Observer_Id_Fila", FieldType::Integer, 0}, {"Msg", FieldType::String, 100},
    {"Observer_Imprimiu", FieldType::Boolean, 0}, {"Observer_COO", FieldType::String, 10},
    {"Observer_CCF", FieldType::String, 10}, {"Observer_NumeroSerie", FieldType::String, 20},
    {"TarifaReal", FieldType::Currency, 0},  {"TarifaPromocional", FieldType::Currency, 0},
};

// The ticket of a key as the fiscal point of sale sends it: company and number zero-
// filled, model and series blank-filled; a row without company matches any.
const char* const kChaveECF =
    "(P.Codigo IS NULL OR P.Codigo = :Codigo) AND P.Modelo = :Modelo AND P.Serie = :Serie AND P.Bilhete = :Bilhete";

// Binds the four parameters of kChaveECF, so the statement must contain that condition, must be
// set beforehand and must name the ticket table P. Company "7" becomes "00007" and number "123"
// becomes "0000000123", while model and series are filled with blanks on the left to 10 and 5
// characters.
void ChaveECF(platform::Query& q, const std::string& e, const std::string& m, const std::string& s,
              const std::string& b) {
    q.ParamByName("Codigo").SetAsString(PadZeros(e, 5));
    q.ParamByName("Modelo").SetAsString(PadLeft(m, 10));
    q.ParamByName("Serie").SetAsString(PadLeft(s, 5));
    q.ParamByName("Bilhete").SetAsString(PadZeros(b, 10));
}

// Reads an amount through Currency before turning it into the double that the record's Float
// fields take.
double Valor(platform::Query& q, const char* campo) {
    return q.FieldByName(campo).AsCurrency().ToDouble();
}

// Hands the value over as a Variant, without a detour through text or number, for columns that
// need no change. The two names often differ, and the destination must be one of kCamposECF.
void Copiar(platform::MemTable& t, const char* destino, platform::Query& q, const char* origem) {
    t.FieldByName(destino).SetValue(q.FieldByName(origem).Value());
}

// The trip day a ticket row keeps as text ("yyyy-mm-dd").
bool DiaDoTexto(const std::string& texto, platform::TDateTime& dia) {
    // The length test and the count of three reject short or differently written text, and
    // TryEncodeDate rejects days that do not exist: "2024-02-30" fails, as does "05/03/2024".
    // Anything after the tenth character is ignored, so a time behind the date does no harm.
    int a = 0, m = 0, d = 0;
    return texto.size() >= 10 && std::sscanf(texto.c_str(), "%4d-%2d-%2d", &a, &m, &d) == 3 &&
           platform::TryEncodeDate(a, m, d, dia);
}

// Tarifa x rate / 100, kept to the currency's four decimals.
platform::Currency Percentual(platform::Currency tarifa, double taxa) {
    // Multiplies before dividing, so that a small rate is not cut to four decimals first. A fare
    // of 80 at a rate of 12 gives 960 / 100 = 9.60.
    return tarifa * platform::Currency::FromDouble(taxa) / platform::Currency::FromDouble(100);
}

}  // namespace

// Walks the plans of the sale in the order the payments query returns them, building the text and
// overwriting the three outputs at each plan. With no plans the text is empty and the outputs keep
// what the caller put in them, so the caller must initialise them.
std::string TServicoImpressao::TextoPagamentoECF(int32_t Venda_Id, std::string& TEF1Via, std::string& TEF2Via,
                                         double& Acerto_Valor) {
    std::string texto;
    auto pacote = platform::DataPacket::FromVariant(consultaspagamento::RetornarFormasDePagamento(Venda_Id));
    platform::MemTable planos;
    pacote->LoadIntoMemTable(planos);
    // Tracks the position in the list, not whether the text is still empty: a plan without a name
    // here still gets its separator. Plan 10 followed by plan 14 in three instalments gives
    // "Dinheiro | Cartão crédito 3x ", with the blank after the x kept.
    bool primeiro = true;
    for (planos.First(); !planos.Eof(); planos.Next(), primeiro = false) {
        if (!primeiro) texto += " | ";
        switch (planos.FieldByName("PlanoPagto_Id").AsInteger()) {
            case 10: texto += "Dinheiro"; break;
            case 14: texto += "Cartão crédito " + planos.FieldByName("QtdParcelas").AsString() + "x "; break;
            case 15: texto += "Cartão débito"; break;
            case 39: texto += "PIX"; break;
            default: break;
        }
        // One record carries one receipt: the last plan's, as the printed forms do.
        TEF1Via = planos.FieldByName("Comprovante1Via").AsString();
        TEF2Via = planos.FieldByName("Comprovante2Via").AsString();
        // Assigned, not added up: after plans of 50 and 30 the caller receives 30, matching the
        // receipts taken from that same plan.
        Acerto_Valor = planos.FieldByName("Valor").AsFloat();
    }
    return texto;
}

// Builds an empty record set, fills at most one row from one large ticket query, adds the payment
// and tax fields for a paid ticket, and packs the result. pVenda_Id serves only to find the
// payment plans; the Venda_Id field of the record comes from the ticket's own VendaItemECF row.
bool TServicoImpressao::CarregarDadosImpressaoECF(const std::string& pEmpresa, const std::string& pModelo,
                                          const std::string& pSerie, const std::string& pBilhete, Variant& pDados,
                                          int32_t pVenda_Id) {
    pDados = Variant();
    platform::MemTable r;
    // The fields must all be defined before the data set is created. Doing this ahead of the query
    // means that an unknown ticket still yields a packet with the full field list, only without
    // rows.
    for (const CampoECF& c : kCamposECF) r.AddFieldDef(c.nome, c.tipo, c.tamanho);
    r.CreateDataSet();

    platform::Query q(Gravacao());
    // The inner select settles on one ticket; the outer one exists because the platform function
    // needs ViagemECF_Id, an alias that cannot be used in the select list that computes it.
    // Discounts, trip and sale are scalar subqueries, not joins, so several discount items cannot
    // multiply the ticket row. Origin and destination are inner joined: a ticket whose station
    // codes are not in Seccionamento counts as not found. The state data is left joined and may be
    // NULL.
    q.SetSQL(
        std::string("SELECT X.*, Func_ViagemItemPlataforma(X.ViagemECF_Id, X.Origem_Id) AS Plataforma FROM ("
                    "SELECT P.Id, P.Codigo, P.Empresa, P.Modelo, P.Serie, P.Bilhete, P.CodAgExt, P.Operador, "
                    "P.Venda, P.Hora, P.DataCaixa, P.Saida, P.HorInic, P.Viagem, P.HorPart, P.CodLin, P.Sentido, "
                    "P.Categ, P.Poltrona, P.CodOrig, P.CodDes, P.CodEmb, P.Desemb, P.Tarifa, P.Seguro, P.Pedagio, "
                    "P.Balsa, P.TaxaEmb, P.TipoBilh, P.SitBilh, P.NomePass, P.NumDoc, P.OrgExp, P.Fone, "
                    "Origem.Id AS Origem_Id, Origem.Nome AS Origem_Nome, Destino.Nome AS Destino_Nome, "
                    "UFOrigem.Sigla AS UFOrigem_Sigla, UFOrigem.Id AS UFOrigem_Id, "
                    "UFDestino.Sigla AS UFDestino_Sigla, UFDestino.Id AS UFDestino_Id, "
                    "(SELECT I.Venda_Id FROM VendaItemECF AS I WHERE I.MSGPA50_Id = P.Id ORDER BY I.Id LIMIT 1) "
                    "  AS VendaECF, "
                    "Func_LinhaPrefixoANTT(P.Linha, P.Categ, TIMESTAMP(P.Venda, P.Hora)) AS Prefixo, "
                    "(SELECT V.Id FROM Viagem AS V JOIN Horario AS H ON H.Id = V.Horario_Id "
                    "  JOIN Linha AS L ON L.Id = H.Linha_Id WHERE L.Codigo = P.CodLin "
                    "  AND H.Sentido = IF(P.Sentido = '1', 'Ida', 'Volta') AND V.DataSaida = P.Saida "
                    "  AND V.HoraSaida = P.HorInic AND V.Confirmado = 1 ORDER BY V.Id LIMIT 1) AS ViagemECF_Id, "
                    "COALESCE(C.TarifaReal, 0) AS TarifaReal, COALESCE(C.TarifaPromocional, 0) AS TarifaPromocional, "
                    "COALESCE((SELECT SUM(D.ValorDesconto) FROM DaRod.DescontoItem AS D WHERE D.Empresa = P.Codigo "
                    "  AND TRIM(D.Modelo) = TRIM(P.Modelo) AND TRIM(D.Serie) = TRIM(P.Serie) "
                    "  AND D.Bilhete = P.Bilhete AND D.Tipo = 'Recurso'), 0) AS DescontoRecurso, "
                    "COALESCE((SELECT SUM(D.ValorDesconto) FROM DaRod.DescontoItem AS D WHERE D.Empresa = P.Codigo "
                    "  AND TRIM(D.Modelo) = TRIM(P.Modelo) AND TRIM(D.Serie) = TRIM(P.Serie) "
                    "  AND D.Bilhete = P.Bilhete AND D.Tipo = 'Efetivo'), 0) AS DescontoEfetivo, "
                    "COALESCE((SELECT SUM(D.ValorDesconto) FROM DaRod.DescontoItem AS D WHERE D.Empresa = P.Codigo "
                    "  AND TRIM(D.Modelo) = TRIM(P.Modelo) AND TRIM(D.Serie) = TRIM(P.Serie) "
                    "  AND D.Bilhete = P.Bilhete AND D.Tipo = 'Limite'), 0) AS DescontoLimite, "
                    "COALESCE((SELECT SUM(D.ValorDesconto) FROM DaRod.DescontoItem AS D WHERE D.Empresa = P.Codigo "
                    "  AND TRIM(D.Modelo) = TRIM(P.Modelo) AND TRIM(D.Serie) = TRIM(P.Serie) "
                    "  AND D.Bilhete = P.Bilhete AND D.Tipo = 'Autorizado'), 0) AS DescontoAutorizado, "
                    "COALESCE((SELECT D.Id FROM DaRod.DescontoItem AS D WHERE D.Empresa = P.Codigo "
                    "  AND TRIM(D.Modelo) = TRIM(P.Modelo) AND TRIM(D.Serie) = TRIM(P.Serie) "
                    "  AND D.Bilhete = P.Bilhete ORDER BY D.Id LIMIT 1), 0) AS DescontoItem_Id, "
                    "(SELECT AP.ALP_Id FROM AlpPassagemEmitida AS E JOIN AlpPassagem AS AP ON AP.Id = E.ALPPassagem_Id "
                    "  WHERE E.MSGPA50_Id = P.Id ORDER BY E.Id LIMIT 1) AS ALP_Id "
                    "FROM DaRod.MSGPA50 AS P "
                    "JOIN Seccionamento AS Origem ON Origem.Codigo = P.CodOrig "
                    "JOIN Seccionamento AS Destino ON Destino.Codigo = P.CodDes "
                    "LEFT JOIN Localidade AS LocOrigem ON LocOrigem.Id = Origem.Localidade_Id "
                    "LEFT JOIN UF AS UFOrigem ON UFOrigem.Id = LocOrigem.Uf_Id "
                    "LEFT JOIN Localidade AS LocDestino ON LocDestino.Id = Destino.Localidade_Id "
                    "LEFT JOIN UF AS UFDestino ON UFDestino.Id = LocDestino.Uf_Id "
                    "LEFT JOIN DaROD.MSGPA50Complemento AS C ON C.MSGPA50_Id = P.Id "
                    "WHERE ") +
        kChaveECF + " ORDER BY P.Id LIMIT 1) AS X");
    ChaveECF(q, pEmpresa, pModelo, pSerie, pBilhete);
    q.Open();
    // The query is limited to one ticket, so a test is enough and no loop is needed.
    if (!q.Eof()) {
        r.Append();
        Copiar(r, "Id", q, "Id");
        Copiar(r, "Venda_Id", q, "VendaECF");
        Copiar(r, "Codigo", q, "Codigo");
        Copiar(r, "Empresa", q, "Empresa");
        Copiar(r, "Modelo", q, "Modelo");
        Copiar(r, "Serie", q, "Serie");
        Copiar(r, "Bilhete", q, "Bilhete");
        // Origin and destination names joined as "A x B".
        r.FieldByName("Descricao").SetAsString(q.FieldByName("Origem_Nome").AsString() + " x " +
                                               q.FieldByName("Destino_Nome").AsString());
        Copiar(r, "AgenciaEmitente_Codigo", q, "CodAgExt");
        Copiar(r, "AgenteEmitente_CodigoSAT", q, "Operador");
        // The printed boarding and landing texts, like the state fields below, are built from the
        // origin and destination codes, for example "0012-A". The separate fields Embarque_Codigo
        // and Desembarque_Codigo take CodEmb and Desemb instead, so the two can differ on one
        // ticket.
        r.FieldByName("Embarque").SetAsString(q.FieldByName("CodOrig").AsString() + "-" +
                                              q.FieldByName("Origem_Nome").AsString());
        r.FieldByName("Desembarque").SetAsString(q.FieldByName("CodDes").AsString() + "-" +
                                                 q.FieldByName("Destino_Nome").AsString());
        Copiar(r, "Embarque_UF", q, "UFOrigem_Sigla");
        Copiar(r, "UFEmb_Id", q, "UFOrigem_Id");
        Copiar(r, "Desembarque_UF", q, "UFDestino_Sigla");
        Copiar(r, "UFDesemb_Id", q, "UFDestino_Id");
        Copiar(r, "Plataforma", q, "Plataforma");
        // The trip is found by line, direction, departure day and hour among confirmed trips, and
        // there may be none. Viagem_Tipo then stays unset. A second query object is used because q
        // is still being read.
        if (!q.FieldByName("ViagemECF_Id").IsNull()) {
            platform::Query v(Gravacao());
            v.SetSQL("SELECT Tipo FROM Viagem WHERE Id = :Id");
            v.ParamByName("Id").SetAsInteger(q.FieldByName("ViagemECF_Id").AsInteger());
            v.Open();
            if (!v.Eof()) r.FieldByName("Viagem_Tipo").SetValue(v.Fields(0).Value());
        }
        Copiar(r, "DataVenda", q, "Venda");
        Copiar(r, "HoraVenda", q, "Hora");
        Copiar(r, "DataCaixa", q, "DataCaixa");
        Copiar(r, "DataSaida", q, "Saida");
        Copiar(r, "HoraSaida", q, "HorInic");
        platform::TDateTime viagem;
        // The other dates are copied as they come, but this one is text and has to be parsed. If
        // it is not a valid day, DataViagem stays unset and the rest of the record is still
        // delivered.
        if (DiaDoTexto(q.FieldByName("Viagem").AsString(), viagem)) r.FieldByName("DataViagem").SetAsDateTime(viagem);
        Copiar(r, "HoraViagem", q, "HorPart");
        Copiar(r, "Linha_Codigo", q, "CodLin");
        // Any value other than "1" counts as the return direction, the same rule by which the
        // query looks for the trip.
        r.FieldByName("Sentido").SetAsString(q.FieldByName("Sentido").AsString() == "1" ? "Ida" : "Volta");
        Copiar(r, "Prefixo", q, "Prefixo");
        Copiar(r, "Categoria", q, "Categ");
        // A ticket without a seat is printed with seat "0"; only NULL is replaced, an empty text
        // passes unchanged.
        r.FieldByName("Poltrona").SetAsString(q.FieldByName("Poltrona").IsNull() ? "0"
                                                                                   : q.FieldByName("Poltrona").AsString());
        Copiar(r, "Origem_Codigo", q, "CodOrig");
        Copiar(r, "Destino_Codigo", q, "CodDes");
        Copiar(r, "Embarque_Codigo", q, "CodEmb");
        Copiar(r, "Desembarque_Codigo", q, "Desemb");
        // Kept as Currency because the test for a free ticket and both tax amounts below work on
        // it; only the record's field gets the double.
        const Currency tarifa = q.FieldByName("Tarifa").AsCurrency();
        r.FieldByName("Tarifa").SetAsFloat(tarifa.ToDouble());
        r.FieldByName("Seguro").SetAsFloat(Valor(q, "Seguro"));
        r.FieldByName("Pedagio").SetAsFloat(Valor(q, "Pedagio"));
        r.FieldByName("Balsa").SetAsFloat(Valor(q, "Balsa"));
        r.FieldByName("TaxaEmbarque").SetAsFloat(Valor(q, "TaxaEmb"));
        // The sum of ferry and toll, which also go out in their own fields: 4.50 and 3.20 give
        // 7.70. Whoever totals the record must take either this field or the two parts, not all
        // three.
        r.FieldByName("Adicional").SetAsFloat(Valor(q, "Balsa") + Valor(q, "Pedagio"));
        // These two fields are declared as Currency in the record, unlike the other amounts, so
        // they are set without passing through a double. A ticket with no complement row gets 0 in
        // both.
        r.FieldByName("TarifaReal").SetAsCurrency(q.FieldByName("TarifaReal").AsCurrency());
        r.FieldByName("TarifaPromocional").SetAsCurrency(q.FieldByName("TarifaPromocional").AsCurrency());
        // Works because the query aliases and the record fields have the same names. Another kind
        // of discount needs a subquery with its alias, a field in kCamposECF and its name in this
        // list.
        for (const char* d : {"DescontoRecurso", "DescontoEfetivo", "DescontoLimite", "DescontoAutorizado"})
            r.FieldByName(d).SetAsFloat(Valor(q, d));
        Copiar(r, "DescontoItem_Id", q, "DescontoItem_Id");
        Copiar(r, "TipoBilhete", q, "TipoBilh");
        Copiar(r, "Situacao", q, "SitBilh");
        Copiar(r, "Passageiro_Nome", q, "NomePass");
        Copiar(r, "Passageiro_NumeroDocto", q, "NumDoc");
        Copiar(r, "Passageiro_OrgExpDocto", q, "OrgExp");
        Copiar(r, "Passageiro_Telefone", q, "Fone");
        Copiar(r, "ALP_Id", q, "ALP_Id");
        r.FieldByName("Informatizado").SetAsBoolean(true);
        // A fare of zero or below makes the ticket a free one, even if insurance or fees are
        // charged. The payment plans are then not read, and FormaPagamento, the receipts, the
        // settlement values and the tax fields stay unset.
        if (!(tarifa > Currency())) {
            r.FieldByName("TipoPagamento").SetAsString("GRATUITO - VENDA PROIBIDA");
        } else {
            std::string via1, via2;
            // Needed because TextoPagamentoECF leaves its outputs alone when the sale has no
            // plans; both settlement fields then get 0.
            double acerto = 0;
            const std::string texto = TextoPagamentoECF(pVenda_Id, via1, via2, acerto);
            r.FieldByName("FormaPagamento").SetAsString(texto);
            r.FieldByName("TipoPagamento").SetAsString(texto);
            // An empty receipt leaves the field unset instead of storing an empty text.
            if (!via1.empty()) r.FieldByName("TEF1Via").SetAsString(via1);
            if (!via2.empty()) r.FieldByName("TEF2Via").SetAsString(via2);
            r.FieldByName("Acerto_Valor").SetAsFloat(acerto);
            // The plans carry no paid value apart from their value.
            r.FieldByName("Acerto_ValorPago").SetAsFloat(acerto);
            // The rate depends on the boarding agency of the ticket, CodEmb, not on its origin
            // code. Both tax amounts are taken on the fare alone, without insurance, toll, ferry
            // or boarding fee: with a fare of 80, a rate of 12 gives 9.60 and a rate of 5 gives
            // 4.00.
            const double icms = Precificacao().Tributos.ICMSAgencia(q.FieldByName("CodEmb").AsString());
            const double outros = Precificacao().Tributos.OutrosTributos("OutrosTributos");
            r.FieldByName("ICMS").SetAsFloat(icms);
            r.FieldByName("ICMSVlr").SetAsFloat(Percentual(tarifa, icms).ToDouble());
            r.FieldByName("Outros").SetAsFloat(outros);
            r.FieldByName("OutrosVlr").SetAsFloat(Percentual(tarifa, outros).ToDouble());
        }
        // Closes the row begun by Append; it has to happen before the table is turned into a
        // packet.
        r.Post();
    }
    // Reached with or without a ticket, so the caller tells an unknown ticket by the missing row,
    // not by the return value, which is true in both cases.
    pDados = Variant(std::shared_ptr<const platform::DataPacket>(platform::DataPacket::FromMemTable(r)));
    return true;
}

// Gives one row per VendaItemECF item of the ticket, oldest first, so a ticket that has no such
// item gives no rows even if it exists. It reads on the write connection, where the sale was
// recorded.
platform::Variant TServicoImpressao::CarregarDadosPassagemECF(const std::string& pEmpresa, const std::string& pModelo,
                                                      const std::string& pSerie, const std::string& pBilhete) {
    VelumarServidor->InserirLog("Carregando dados da passagem para cancelamento: " + pEmpresa + " " + pModelo + " " +
                                pSerie + " " + pBilhete);
    platform::Query q(Gravacao());
    // ValorTotal is the gross amount: the five parts are added with NULL counted as 0, and
    // discounts are not subtracted. A fare of 100, insurance of 2 and a fee of 5 give 107. The
    // printer is left joined, so an item without ECFItem_Id still appears, with PDV NULL.
    q.SetSQL(std::string("SELECT I.Venda_Id, P.Id AS Passagem_Id, I.NumeroECF, I.COO, I.CCF, I.DataImpressao, "
                         "I.ECFItem_Id, I.COOVinculado, I.CCFVinculado, I.COOCancelado, I.CCFCancelado, "
                         "P.Venda AS DataVenda, COALESCE(P.Tarifa, 0) + COALESCE(P.Seguro, 0) + COALESCE(P.TaxaEmb, 0) "
                         "+ COALESCE(P.Pedagio, 0) + COALESCE(P.Balsa, 0) AS ValorTotal, ECFItem.PDV "
                         "FROM DaRod.MSGPA50 AS P JOIN VendaItemECF AS I ON I.MSGPA50_Id = P.Id "
                         "LEFT JOIN ECFItem ON ECFItem.Id = I.ECFItem_Id WHERE ") +
             kChaveECF + " ORDER BY I.Id");
    ChaveECF(q, pEmpresa, pModelo, pSerie, pBilhete);
    return VelumarServidor->ResultOleVariantMasterQuery(q);
}

// The centralising entity is chosen by company and by the state of the agency's locality. Both
// codes are compared as received, without filling.
platform::Variant TServicoImpressao::CarregarDadosCNPJCentralizadorAgencia(const std::string& pEmpresa,
                                                                   const std::string& pAgencia) {
    platform::Query q(Leitura());
    // The company is matched in the join condition and not in WHERE: an agency whose company has
    // no centralising entity in that state still returns its name and address, with CNPJ and
    // company names NULL. Moving the condition to WHERE would lose that row. If several entities
    // match, the one with the lowest Id is taken.
    q.SetSQL("SELECT CONCAT(S.Codigo, ' - ', S.Nome) AS AgenciaAutorizada_Nome, S.Endereco AS AgenciaAutorizada_Endereco, "
             "CONCAT(L.Nome, ' - ', U.Sigla) AS AgenciaAutorizada_Localidade, "
             "PJ.CNPJ AS EmpresaEmitenteJuridica_CNPJ, PP.Nome AS RazaoSocial, PP.NomeUsual AS NomeFantasia "
             "FROM Seccionamento AS S LEFT JOIN Localidade AS L ON L.Id = S.Localidade_Id "
             "LEFT JOIN UF AS U ON U.Id = L.Uf_Id "
             "LEFT JOIN PessoaEmpresa AS E ON E.Codigo = :Empresa "
             "LEFT JOIN CNPJCentralizador AS C ON C.PessoaEmpresa_Id = E.Id AND C.UF_Id = U.Id "
             "LEFT JOIN PessoaJuridica AS PJ ON PJ.Id = C.PessoaJuridica_Id "
             "LEFT JOIN Pessoa AS PP ON PP.Id = PJ.Pessoa_Id "
             "WHERE S.Codigo = :Agencia ORDER BY C.Id LIMIT 1");
    q.ParamByName("Empresa").SetAsString(pEmpresa);
    q.ParamByName("Agencia").SetAsString(pAgencia);
    return VelumarServidor->ResultOleVariantQuery(q);
}

// Lists a terminal's assignments grouped by printer name. The left joins keep an assignment whose
// product has no form, model or series, so it can still be seen. It reads on the read connection,
// so an assignment written a moment ago may not show yet.
platform::Variant TServicoImpressao::CarregarDadosProdutoImpressora(int32_t SeccionamentoPDV_Id) {
    platform::Query q(Leitura());
    q.SetSQL("SELECT PI.Id, PI.SeccionamentoPDV_Id, PI.Produto_Id, Produto.Codigo AS Produto_Codigo, "
             "Produto.Descricao AS Produto_Descricao, Empresa.Codigo AS Empresa_Codigo, "
             "Modelo.Codigo AS ModeloImpresso_Codigo, Serie.Codigo AS SerieImpresso_Codigo, PI.Impressora "
             "FROM ProdutoImpressora AS PI LEFT JOIN Produto ON Produto.Id = PI.Produto_Id "
             "LEFT JOIN PessoaEmpresa AS Empresa ON Empresa.Pessoa_Id = Produto.Pessoa_Id_Empresa "
             "LEFT JOIN ProdutoImpresso AS Impresso ON Impresso.Produto_Id = Produto.Id "
             "LEFT JOIN ModeloImpresso AS Modelo ON Modelo.Id = Impresso.ModeloImpresso_id "
             "LEFT JOIN SerieImpresso AS Serie ON Serie.Id = Impresso.SerieImpresso_id "
             "WHERE PI.SeccionamentoPDV_Id = :Terminal ORDER BY PI.Impressora, PI.Id");
    q.ParamByName("Terminal").SetAsInteger(SeccionamentoPDV_Id);
    return VelumarServidor->ResultOleVariantQuery(q);
}

// Looks the terminal up first and writes only when it is not found. The same statement serves both
// reads, so the caller gets the same columns whether the row existed or was just created.
platform::Variant TServicoImpressao::CarregarProdutoImpressora(const std::string& Codigo, const std::string& Terminal) {
    const char* const sql =
        "SELECT S.Id AS Secc_Id, S.Codigo, S.Nome, PDV.Id AS PDV_Id, PDV.Terminal "
        "FROM SeccionamentoPDV AS PDV JOIN Seccionamento AS S ON S.Id = PDV.Seccionamento_Id "
        "WHERE S.Codigo = :Codigo AND PDV.Terminal = :Terminal ORDER BY PDV.Id";
    platform::Query q(Leitura());
    q.SetSQL(sql);
    q.ParamByName("Codigo").SetAsString(Codigo);
    q.ParamByName("Terminal").SetAsString(Terminal);
    q.Open();
    if (!q.Eof()) return VelumarServidor->ResultOleVariantQuery(q);

    // A terminal is registered only at the operator's own agency.
    VerificarPrincipalSeccionamentoCodigo(Codigo);
    platform::Query w(Gravacao());
    // Inserting from a select resolves the agency code to its Id in the same statement. An unknown
    // code selects nothing, so no row is inserted and the read below returns an empty result.
    w.SetSQL("INSERT INTO SeccionamentoPDV (Seccionamento_Id, Terminal) "
             "SELECT Id, :Terminal FROM Seccionamento WHERE Codigo = :Codigo");
    w.ParamByName("Codigo").SetAsString(Codigo);
    w.ParamByName("Terminal").SetAsString(Terminal);
    w.ExecSQL();
    // A read replica may not have the new row yet: read it back where it was written.
    platform::Query r(Gravacao());
    r.SetSQL(sql);
    r.ParamByName("Codigo").SetAsString(Codigo);
    r.ParamByName("Terminal").SetAsString(Terminal);
    return VelumarServidor->ResultOleVariantMasterQuery(r);
}

// Removes by product and terminal, so if the product has several printers on that terminal all
// those rows go. Nothing is reported when no row matches.
void TServicoImpressao::ExcluirProdutoImpressora(int32_t Produto_Id, int32_t SeccionamentoPDV_Id) {
    // Must come before the delete, as in InserirAtualizarProdutoImpressora: it applies the same
    // rule on whose terminal may be changed.
    donoterminal::VerificarTerminal(*Gravacao(), SeccionamentoPDV_Id);
    platform::Query q(Gravacao());
    q.SetSQL("DELETE FROM ProdutoImpressora WHERE Produto_Id = :Produto AND SeccionamentoPDV_Id = :Terminal");
    q.ParamByName("Produto").SetAsInteger(Produto_Id);
    q.ParamByName("Terminal").SetAsInteger(SeccionamentoPDV_Id);
    q.ExecSQL();
}

// The serial number belongs to ECFItem but the agency to its parent ECF, so both must agree: a
// known serial under another agency gives 0. If the pair matches more than one row, the lowest Id
// is returned.
int32_t TServicoImpressao::ECFItemId(const std::string& Serial, const std::string& Agencia_Codigo) {
    platform::Query q(Gravacao());
    q.SetSQL("SELECT ECFItem.Id FROM ECFItem JOIN ECF ON ECF.Id = ECFItem.ECF_Id "
             "JOIN Seccionamento ON Seccionamento.Id = ECF.Seccionamento_Id "
             "WHERE ECFItem.Serial = :Serial AND Seccionamento.Codigo = :Agencia ORDER BY ECFItem.Id LIMIT 1");
    q.ParamByName("Serial").SetAsString(Serial);
    q.ParamByName("Agencia").SetAsString(Agencia_Codigo);
    q.Open();
    return q.Eof() ? 0 : q.Fields(0).AsInteger();
}
