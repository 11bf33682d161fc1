// uImpressaoPassagem: the print data of a sale's pre-printed forms (one packet row per
// form, a system-printed form with its text layout) and the reprint of one ticket of a
// confirmed sale as a layout object. Both read on the session's write connection and
// write nothing; the payment lines come from the payments module through a hook.
// Part of TServicoImpressao (uServicoImpressao.h), on the connections it was given.
#include <memory>
#include <string>
#include <vector>

#include "base/KaNumbers.h"
#include "base/KaUtils.h"
#include "base/uLayoutImpressao.h"
#include "host/uSMContainer.h"
#include "sales/queries/uConsultasPagamento.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "sales/printing/uTextosImpressao.h"
#include "sales/printing/uServicoImpressao.h"

namespace {

using platform::FieldType;
using platform::Query;

// The ticket of a form key with its stations (a ticket whose boarding or alighting code is
// unknown is not found), the discount sums of its items and its ALP.
std::string SqlPassagem(bool impressao) {
    // The form print describes the passenger's own stretch, "A x B" from the boarding and
    // alighting stations; the reprint query describes the line, "C=D" from its two ends. The line
    // is joined with LEFT JOIN and CONCAT with a null gives null, so an unknown line leaves the
    // description null.
    const std::string descricao = impressao ? "CONCAT(Emb.Nome, ' x ', Des.Nome)" : "CONCAT(LO.Nome, '=', LD.Nome)";
    // Builds the subquery that sums one kind of discount, 0 when the ticket has none. Model and
    // series are trimmed on both sides so that different blank filling in the two tables still
    // matches. `tipo` goes into the SQL text as it is, so pass only literals, as the four calls
    // below do.
    auto soma = [](const char* tipo) {
        return std::string("(SELECT IFNULL(SUM(DI.ValorDesconto), 0) FROM DaROD.DescontoItem DI "
                           "WHERE DI.Empresa = Passagem.Codigo AND TRIM(DI.Modelo) = TRIM(Passagem.Modelo) "
                           "AND TRIM(DI.Serie) = TRIM(Passagem.Serie) AND DI.Bilhete = Passagem.Bilhete AND DI.Tipo = '") +
               tipo + "')";
    };
    // Passagem.* brings the ticket's own columns and the rest are computed next to them, so a
    // computed column needs a name the ticket does not use. Direction '1' reads Ida and anything
    // else, null included, Volta. Adicional is ferry plus toll with null as 0: 2.50 and 1.20 give
    // 3.70. Where several discount items or ALP passages belong to the ticket, the lowest id is
    // taken.
    std::string sql =
        "SELECT Passagem.*, " + descricao +
        " AS Descricao, IF(Passagem.Sentido = '1', 'Ida', 'Volta') AS SentidoTexto, "
        "CAST(Passagem.Viagem AS DATE) AS DataDaViagem, "
        "IFNULL(Passagem.Balsa, 0) + IFNULL(Passagem.Pedagio, 0) AS Adicional, " +
        soma("Recurso") + " AS DescontoRecurso, " + soma("Efetivo") + " AS DescontoEfetivo, " + soma("Limite") +
        " AS DescontoLimite, " + soma("Autorizado") +
        " AS DescontoAutorizado, "
        "(SELECT DI.Id FROM DaROD.DescontoItem DI WHERE DI.Empresa = Passagem.Codigo "
        "AND TRIM(DI.Modelo) = TRIM(Passagem.Modelo) AND TRIM(DI.Serie) = TRIM(Passagem.Serie) "
        "AND DI.Bilhete = Passagem.Bilhete ORDER BY DI.Id LIMIT 1) AS DescontoItem_Id, "
        "(SELECT AP.ALP_Id FROM VRK.AlpPassagemEmitida E JOIN VRK.AlpPassagem AP ON AP.Id = E.ALPPassagem_Id "
        "WHERE E.MSGPA50_Id = Passagem.Id ORDER BY E.Id LIMIT 1) AS ALP_Id";
    // These columns exist only when `impressao` is true, so the reprint must not ask for them. The
    // pair is searched first with the ticket as outbound, then as return, and is 0 when it belongs
    // to none.
    if (impressao)
        sql +=
            ", (SELECT C.Pessoa_Id FROM DaROD.MSGPA50Complemento C WHERE C.MSGPA50_Id = Passagem.Id "
            "ORDER BY C.Id LIMIT 1) AS Passageiro_Id, "
            "IFNULL((SELECT PVC.Id FROM VRK.PassagemVendaCasada PVC WHERE PVC.Passagem_Id_Ida = Passagem.Id "
            "ORDER BY PVC.Id LIMIT 1), IFNULL((SELECT PVC.Id FROM VRK.PassagemVendaCasada PVC "
            "WHERE PVC.Passagem_Id_Volta = Passagem.Id ORDER BY PVC.Id LIMIT 1), 0)) AS PassagemVendaCasada";
    // The padding is done in the SQL, so callers may pass the key with or without it: company '12'
    // becomes '00012' and ticket '345' becomes '0000000345'. LPAD also cuts a value longer than
    // the given length, so an overlong number would be searched for by its first ten characters.
    sql +=
        " FROM DaRod.MSGPA50 AS Passagem "
        "JOIN VRK.Seccionamento Emb ON Emb.Codigo = Passagem.CodEmb "
        "JOIN VRK.Seccionamento Des ON Des.Codigo = Passagem.Desemb "
        "LEFT JOIN VRK.Linha ON Linha.Codigo = Passagem.CodLin "
        "LEFT JOIN VRK.Seccionamento LO ON LO.Id = Linha.SeccionamentoOrigem_Id "
        "LEFT JOIN VRK.Seccionamento LD ON LD.Id = Linha.SeccionamentoDestino_Id "
        "WHERE Passagem.Codigo = LPAD(:Empresa, 5, '0') AND Passagem.Modelo = LPAD(:Modelo, 10, ' ') "
        "AND Passagem.Serie = LPAD(:Serie, 5, ' ') AND Passagem.Bilhete = LPAD(:Bilhete, 10, '0') "
        "ORDER BY Passagem.Id";
    return sql;
}

// Leaves the query open on its first row, or empty when the key or one of the stations is unknown,
// so callers test IsEmpty before they read a field. It sets the SQL anew each time, which lets one
// Query object serve a whole loop of forms.
void AbrirPassagem(Query& q, bool impressao, const std::string& e, const std::string& m, const std::string& s,
                   const std::string& b) {
    q.SetSQL(SqlPassagem(impressao));
    q.ParamByName("Empresa").SetAsString(e);
    q.ParamByName("Modelo").SetAsString(m);
    q.ParamByName("Serie").SetAsString(s);
    q.ParamByName("Bilhete").SetAsString(b);
    q.Open();
}

// The forms of a sale with its customer, agency, seller and user.
const char* const kItensDaVenda =
    "SELECT Venda.Id AS Venda_Id, VendaItem.Id AS VendaItem_Id, Emp.NomeUsual AS Empresa_NomeUsual, "
    "PEm.Codigo, MI.Codigo AS Modelo, SI.Codigo AS Serie, ProdutoIndividual.Numero, "
    "PIm.Informatizado, CONCAT(Sec.Codigo, ' - ', Sec.Nome) AS Agencia_Emitente, Vendedor.Nome AS Agente_Nome, "
    "Usuarios.Login AS Agente_Login, Venda.DataRegistro, Venda.HoraRegistro, Cliente.Nome AS Cliente_Nome, "
    "COALESCE(PFCli.CPF, PJCli.CNPJ) AS Cliente_Documento "
    "FROM VRK.Venda JOIN VRK.VendaItem ON VendaItem.Venda_Id = Venda.Id "
    "JOIN VRK.ProdutoIndividual ON ProdutoIndividual.Id = VendaItem.ProdutoIndividual_Id "
    "JOIN VRK.Produto Pr ON Pr.Id = ProdutoIndividual.Produto_Id "
    "JOIN VRK.ProdutoImpresso PIm ON PIm.Produto_Id = Pr.Id "
    "JOIN VRK.ModeloImpresso MI ON MI.Id = PIm.ModeloImpresso_Id "
    "JOIN VRK.SerieImpresso SI ON SI.Id = PIm.SerieImpresso_Id "
    "JOIN VRK.PessoaEmpresa PEm ON PEm.Pessoa_Id = Pr.Pessoa_Id_Empresa "
    "JOIN VRK.Pessoa Emp ON Emp.Id = Pr.Pessoa_Id_Empresa "
    "LEFT JOIN VRK.Pessoa Cliente ON Cliente.Id = Venda.Pessoa_Id_Cliente "
    "LEFT JOIN VRK.PessoaFisica PFCli ON PFCli.Pessoa_Id = Cliente.Id "
    "LEFT JOIN VRK.PessoaJuridica PJCli ON PJCli.Pessoa_Id = Cliente.Id "
    "LEFT JOIN VRK.Seccionamento Sec ON Sec.Id = Venda.Seccionamento_Id "
    "LEFT JOIN VRK.Pessoa Vendedor ON Vendedor.Id = Venda.Pessoa_Id_Vendedor "
    "LEFT JOIN VRK.Usuarios ON Usuarios.IdUser = Venda.Usuarios_Id "
    "WHERE Venda.Id = :Venda ORDER BY VendaItem.Id";

// `tamanho` is the length of a string field; the other types carry 0.
struct TCampoPacote {
    const char* nome;
    FieldType tipo;
    int tamanho;
};
const std::vector<TCampoPacote>& CamposPacote() {
    // Built once, on the first call, and shared afterwards. ImprimirPassagem_NEW addresses these
    // fields by name and Copiar converts by the type given here, so renaming or retyping an entry
    // changes what the print receives. A form text longer than its length here needs the length
    // raised first.
    static const std::vector<TCampoPacote> c{
        {"Id", FieldType::Integer, 0},
        {"Codigo", FieldType::String, 5},
        {"Empresa", FieldType::String, 5},
        {"Modelo", FieldType::String, 10},
        {"Serie", FieldType::String, 5},
        {"Bilhete", FieldType::String, 10},
        {"Descricao", FieldType::String, 50},
        {"AgenciaEmitente_Codigo", FieldType::String, 4},
        {"AgenteEmitente_CodigoSAT", FieldType::String, 6},
        {"Empresa_NomeUsual", FieldType::String, 25},
        {"Agencia_Emitente", FieldType::String, 50},
        {"Agente_Nome", FieldType::String, 35},
        {"Agente_Login", FieldType::String, 25},
        {"DataVenda", FieldType::Date, 0},
        {"DataCaixa", FieldType::Date, 0},
        {"DataSaida", FieldType::Date, 0},
        {"HoraSaida", FieldType::Time, 0},
        {"DataViagem", FieldType::Date, 0},
        {"HoraViagem", FieldType::Time, 0},
        {"Linha_Codigo", FieldType::String, 5},
        {"CodAgExt", FieldType::String, 8},
        {"Sentido", FieldType::String, 5},
        {"Categoria", FieldType::String, 2},
        {"Poltrona", FieldType::String, 2},
        {"Origem_Codigo", FieldType::String, 4},
        {"Destino_Codigo", FieldType::String, 4},
        {"Embarque_Codigo", FieldType::String, 4},
        {"Desembarque_Codigo", FieldType::String, 4},
        {"Tarifa", FieldType::Float, 0},
        {"Seguro", FieldType::Float, 0},
        {"TaxaEmbarque", FieldType::Float, 0},
        {"Adicional", FieldType::Float, 0},
        {"DescontoRecurso", FieldType::Float, 0},
        {"DescontoEfetivo", FieldType::Float, 0},
        {"DescontoLimite", FieldType::Float, 0},
        {"DescontoAutorizado", FieldType::Float, 0},
        {"DescontoItem_Id", FieldType::Integer, 0},
        {"TipoBilhete", FieldType::String, 2},
        {"Situacao", FieldType::String, 1},
        {"Passageiro_Id", FieldType::Integer, 0},
        {"Passageiro_Nome", FieldType::String, 100},
        {"Passageiro_NumeroDocto", FieldType::String, 20},
        {"Passageiro_OrgExpDocto", FieldType::String, 10},
        {"Passageiro_Telefone", FieldType::String, 15},
        {"ALP_Id", FieldType::Integer, 0},
        {"Venda_Id", FieldType::Integer, 0},
        {"Cliente_Nome", FieldType::String, 35},
        {"Cliente_Documento", FieldType::String, 20},
        {"VendaItem_Id", FieldType::Integer, 0},
        {"Informatizado", FieldType::Boolean, 0},
        {"CodigoRecebimento", FieldType::Integer, 0},
        {"Layout", FieldType::String, 1500},
        {"Impressora", FieldType::String, 50},
        {"LPP", FieldType::String, 50},
        {"Altura", FieldType::Integer, 0},
        {"Largura", FieldType::Integer, 0},
        {"TituloImpressao", FieldType::String, 50},
        {"DataRegistro", FieldType::Date, 0},
        {"HoraRegistro", FieldType::Time, 0},
        {"Cartao", FieldType::Boolean, 0},
        {"Comprovante1Via", FieldType::String, 500},
        {"Comprovante2Via", FieldType::String, 500},
        {"PassagemVendaCasada", FieldType::Integer, 0},
    };
    return c;
}

// Copies a source column into a packet field by the field's type; a null stays null.
void Copiar(platform::MemTable& cds, const char* destino, const platform::Field& origem) {
    // Leaving the field alone keeps it null only because the row has just been appended. On a row
    // that already held a value, the old one would stay.
    if (origem.IsNull()) return;
    platform::Field& d = cds.FieldByName(destino);
    switch (d.DataType()) {
        case FieldType::Integer: d.SetAsInteger(origem.AsInteger()); break;
        case FieldType::Float: d.SetAsFloat(origem.AsFloat()); break;
        // The source flag is read as a number, so any value other than 0 becomes true.
        case FieldType::Boolean: d.SetAsBoolean(origem.AsInteger() != 0); break;
        // Dates and times are passed on uncut. A date field should therefore be fed from a column
        // that holds just a date, as DataDaViagem does through its CAST.
        case FieldType::Date:
        case FieldType::Time: d.SetAsDateTime(origem.AsDateTime()); break;
        default: d.SetAsString(origem.AsString()); break;
    }
}

// The two tax texts of a paid ticket: rate ";" value ";" from the fare.
void TextosDeTributos(const TServicoImpressao& v, const std::string& agencia, double tarifa, std::string& icms,
                      std::string& outros) {
    // Works on a local copy of the pricing's tax table. The first text depends on the agency code
    // passed in, the second on a fixed tax name, and both are worked out from the same fare
    // converted once to Currency.
    TTarifaTributos t = v.Precificacao().Tributos;
    const platform::Currency fare = platform::Currency::FromDouble(tarifa);
    icms = TextoTributo(fare, t.ICMSAgencia(agencia));
    outros = TextoTributo(fare, t.OutrosTributos("OutrosTributos"));
}

}  // namespace

platform::Variant TServicoImpressao::RetornarFormasDePagamento(int32_t Venda_Id) {
    // Both prints take their payment lines through here: each reads TipoPagamento from the packet,
    // and only the form packet also uses the two receipt copies.
    return consultaspagamento::RetornarFormasDePagamento(Venda_Id);
}

// Reads the sale's forms, looks each one up as a ticket and appends one packet row per form. A
// sale without forms gives a packet with the fields and no rows, while a form whose ticket is not
// found aborts the call, so the caller never gets a partial packet.
platform::Variant TServicoImpressao::ImprimirPassagem_NEW(int32_t Venda_Id, int32_t Terminal_Id) {
    platform::MemTable cds;
    // The fields have to be defined before CreateDataSet, which makes the table from them.
    for (const TCampoPacote& c : CamposPacote()) cds.AddFieldDef(c.nome, c.tipo, c.tamanho);
    cds.CreateDataSet();
    Query itens(Gravacao());
    // A second query because `itens` stays open on the current form while this one is opened again
    // for each of them.
    Query passagem(Gravacao());
    itens.SetSQL(kItensDaVenda);
    itens.ParamByName("Venda").SetAsInteger(Venda_Id);
    itens.Open();
    for (itens.First(); !itens.Eof(); itens.Next()) {
        const std::string codigo = itens.FieldByName("Codigo").AsString();
        const std::string modelo = itens.FieldByName("Modelo").AsString();
        const std::string serie = itens.FieldByName("Serie").AsString();
        const std::string numero = itens.FieldByName("Numero").AsString();
        AbrirPassagem(passagem, true, codigo, modelo, serie, numero);
        VelumarServidor->InserirLog("**** QItem open");
        VelumarServidor->InserirLog("**** Quantidade -> " + std::to_string(passagem.RecordCount()));
        // Also reached when the ticket exists but its boarding or alighting station does not,
        // since SqlPassagem joins both stations strictly. The rows appended for earlier forms are
        // dropped with the exception.
        if (passagem.IsEmpty()) {
            VelumarServidor->InserirLog("**** QItem quantidade zerada! Erro");
            throw platform::Exception("Erro ao gerar layout de impressão! Quantidade de itens...");
        }
        VelumarServidor->InserirLog("Gerando layout de impressão Bilhete Nº " + numero);
        // Starts the row that Post closes at the end of the round; every Copiar and SetAs in
        // between writes into it.
        cds.Append();
        // Columns whose name is the same in the ticket query and in the packet. A name added here
        // must exist in both.
        for (const char* c : {"Id", "Codigo", "Empresa", "Modelo", "Serie", "Bilhete", "Descricao", "CodAgExt",
                              "Poltrona", "Tarifa", "Seguro", "Adicional", "DescontoRecurso", "DescontoEfetivo",
                              "DescontoLimite", "DescontoAutorizado", "DescontoItem_Id", "ALP_Id", "Passageiro_Id",
                              "PassagemVendaCasada"})
            Copiar(cds, c, passagem.FieldByName(c));
        // Kept out of the list above because the ticket has a Sentido column of its own, holding
        // the stored code; the packet wants the word, and "Volta" just fills its five characters.
        Copiar(cds, "Sentido", passagem.FieldByName("SentidoTexto"));
        // Packet field on the left, ticket column on the right. DataViagem takes the computed
        // DataDaViagem and not Viagem itself, so that no time of day comes along.
        const std::pair<const char*, const char*> ticket[] = {
            {"AgenciaEmitente_Codigo", "CodAgExt"}, {"AgenteEmitente_CodigoSAT", "Operador"},
            {"DataVenda", "Venda"},                 {"DataCaixa", "DataCaixa"},
            {"DataSaida", "Saida"},                 {"DataViagem", "DataDaViagem"},
            {"HoraSaida", "HorInic"},               {"HoraViagem", "HorPart"},
            {"Linha_Codigo", "CodLin"},             {"Categoria", "Categ"},
            {"Origem_Codigo", "CodOrig"},           {"Destino_Codigo", "CodDes"},
            {"Embarque_Codigo", "CodEmb"},          {"Desembarque_Codigo", "Desemb"},
            {"TaxaEmbarque", "TaxaEmb"},            {"TipoBilhete", "TipoBilh"},
            {"Situacao", "SitBilh"},                {"Passageiro_Nome", "NomePass"},
            {"Passageiro_NumeroDocto", "NumDoc"},   {"Passageiro_OrgExpDocto", "OrgExp"},
            {"Passageiro_Telefone", "Fone"}};
        for (const auto& [destino, origem] : ticket) Copiar(cds, destino, passagem.FieldByName(origem));
        // These come from the sale's query. Customer, seller and registration are the same on all
        // rows, while the item id, the Informatizado flag and the company name follow the form.
        for (const char* c : {"Agencia_Emitente", "Agente_Nome", "Agente_Login", "Venda_Id", "Cliente_Nome",
                              "Cliente_Documento", "DataRegistro", "HoraRegistro", "VendaItem_Id", "Informatizado",
                              "Empresa_NomeUsual"})
            Copiar(cds, c, itens.FieldByName(c));

        // Each form gets its own payment and tax texts: a free form prints none of them.
        std::string formas, icms, outros;
        const double tarifa = passagem.FieldByName("Tarifa").AsFloat();
        // The fare stored on the ticket decides here, unlike the reprint, which goes by the fare
        // its caller passes. At 0 the payments are not even fetched.
        if (tarifa > 0) {
            const platform::Variant pacote = RetornarFormasDePagamento(Venda_Id);
            auto p = platform::DataPacket::FromVariant(pacote);
            // A sale without a payment packet counts as having no lines; the tax texts are still
            // made, because they depend on the fare alone.
            const size_t n = p ? p->RowCount() : 0;
            for (size_t i = 0; i < n; ++i) {
                cds.FieldByName("Comprovante1Via").SetAsString(p->Value(i, "Comprovante1Via").AsString());
                cds.FieldByName("Comprovante2Via").SetAsString(p->Value(i, "Comprovante2Via").AsString());
                // With several payments each text gets the separator in front, the first included:
                // A and B give " | A | B", while a single payment gives just "A".
                if (n > 1) formas += " | ";
                formas += p->Value(i, "TipoPagamento").AsString();
            }
            TextosDeTributos(*this, passagem.FieldByName("CodOrig").AsString(), tarifa, icms, outros);
        }
        // Only a system-printed form gets a layout, printer, measures and title. For a pre-printed
        // one these fields stay null, and the payment and tax texts gathered above go unused.
        if (itens.FieldByName("Informatizado").AsInteger() != 0) {
            std::string layout, impressora, lpp;
            int32_t altura = 0, largura = 0;
            // The company code comes from the ticket, model, series and number from the form.
            // Layout, printer, line spacing and both measures are output arguments, copied into
            // the row right after.
            GerarLayoutImpressao(passagem.FieldByName("Codigo").AsString(), modelo, serie, numero, Terminal_Id, layout,
                                 impressora, lpp, altura, largura, formas, icms, outros);
            cds.FieldByName("Layout").SetAsString(layout);
            cds.FieldByName("Impressora").SetAsString(impressora);
            cds.FieldByName("LPP").SetAsString(lpp);
            cds.FieldByName("Altura").SetAsInteger(altura);
            cds.FieldByName("Largura").SetAsInteger(largura);
            // Model 1, series 2 and number 345 give the title "1-2|345".
            cds.FieldByName("TituloImpressao").SetAsString(modelo + "-" + serie + "|" + numero);
        }
        cds.Post();
    }
    cds.First();
    return platform::Variant(std::shared_ptr<const platform::DataPacket>(platform::DataPacket::FromMemTable(cds)));
}

bool TServicoImpressao::GerarReImpressaoVenda(const std::string& /*Agencia*/, const std::string& Empresa,
                                              const std::string& Modelo, const std::string& Serie,
                                              const std::string& Bilhete, int32_t Venda_Id, int32_t Terminal_Id,
                                              std::unique_ptr<TLayout>& Layout, double Tarifa,
                                              bool /*pSubistituicao*/) {
    VelumarServidor->InserirLog("GerarReImpressao_Venda - 9598");
    // Cleared before any check, so neither an exception nor a ticket that is not found can leave
    // the caller with the layout of an earlier call.
    Layout.reset();
    {
        Query q(Gravacao());
        q.SetSQL("SELECT Id FROM VRK.Venda WHERE Id = :Venda AND Confirmada = 1");
        q.ParamByName("Venda").SetAsInteger(Venda_Id);
        q.Open();
        // An unknown sale id ends here too, with the same message, because the query looks for id
        // and confirmation together.
        if (q.IsEmpty()) throw platform::Exception("Venda não confirmada!");
    }
    Query passagem(Gravacao());
    // Opened without the print columns, so Passageiro_Id and PassagemVendaCasada cannot be read
    // from this query.
    AbrirPassagem(passagem, false, Empresa, Modelo, Serie, Bilhete);
    VelumarServidor->InserirLog("**** Itens da venda");
    VelumarServidor->InserirLog("**** Quantidade -> " + std::to_string(passagem.RecordCount()));
    std::vector<std::string> formas;
    std::string icms, outros;
    // Goes by the fare the caller passes, not by the one on the ticket. For a free ticket no
    // payments are read and both tax texts stay empty.
    if (Tarifa <= 0) {
        // The label for a free trip is printed only when the boarding fee, ferry and toll are 0 as
        // well: a toll of 1.20 alone is enough to leave it out.
        if (!passagem.IsEmpty() && passagem.FieldByName("TaxaEmb").AsFloat() == 0 &&
            passagem.FieldByName("Adicional").AsFloat() == 0) {
            // Ticket types outside these four end in a null label, and the layout is then made
            // with an empty payment list.
            const std::string tipo = passagem.FieldByName("TipoBilh").AsString();
            const char* rotulo = tipo == "06"   ? "Autorização de Viagem - Passe livre"
                                 : tipo == "11" ? "Bilhete de Viagem do Idoso"
                                 : tipo == "08" ? "Gratuidade de Criança"
                                 : tipo == "09" ? "Passe livre auditores e Agente de trabalho"
                                                : nullptr;
            if (rotulo) formas.push_back(rotulo);
        }
    } else {
        // For this ticket type a fixed text takes the place of the payment lines, and the sale's
        // payments are not queried.
        if (!passagem.IsEmpty() && platform::SameText(passagem.FieldByName("TipoBilh").AsString(), "15")) {
            formas.push_back(kPagamentoWebTelevenda);
        } else {
            auto p = platform::DataPacket::FromVariant(RetornarFormasDePagamento(Venda_Id));
            // Each payment is its own entry in the list, whereas the form print joins them into
            // one string. The test on `p` covers a sale without a payment packet.
            for (size_t i = 0; p && i < p->RowCount(); ++i) formas.push_back(p->Value(i, "TipoPagamento").AsString());
        }
        TextosDeTributos(*this, passagem.IsEmpty() ? std::string() : passagem.FieldByName("CodEmb").AsString(), Tarifa,
                         icms, outros);
    }
    if (!passagem.IsEmpty()) {
        VelumarServidor->InserirLog("Gerando layout de Reimpressão de Bilhete Nº " + Bilhete);
        GerarLayoutImpressao_NEW(Empresa, Modelo, Serie, Bilhete, Terminal_Id, Layout, formas, icms, outros, true);
    }
    // True also when the ticket was not found: Layout is then still empty, so a caller has to test
    // the pointer and not just the result.
    return true;
}
