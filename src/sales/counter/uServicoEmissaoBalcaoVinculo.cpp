// uServicoEmissaoBalcaoVinculo: a ticket issued at the counter linked to an existing one (see
// uServicoEmissaoBalcao.h): a child travelling free with the holder, or the substitute of a
// contingency ticket or of a sister company's ticket. The new ticket copies the existing
// one's trip, is priced as a full gratuity, enters the existing sale and, with travel
// insurance, gets its voucher; a substitution closes the old ticket. One transaction on the
// write connection.
#include "sales/counter/uServicoEmissaoBalcao.h"

#include "base/KaUtils.h"
#include "base/uTipo_Fiscal.h"
#include "host/uDadosReferencia.h"
#include "host/uDonoVenda.h"
#include "host/uPrincipal.h"
#include "platform/core/Convert.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "pricing/uPrecificacaoPipeline.h"
#include "pricing/uTarifaTributos.h"
#include "stock/uEstoqueComum.h"
#include "stock/uSMImpressos.h"

using estoque::TTipoFormulario;

namespace {

// Compared byte for byte with Passagem.TipoDescricao to choose the link type, so accents and
// spelling are part of the value. Changing the text here without changing the clients would turn a
// contingency substitution into the default link, type 2.
constexpr const char* kSubstituicaoContingencia = "Substituição de contingência";
// The kind text as point-of-sale clients send it.
constexpr const char* kSubstituicaoIrma = "Subistituição de bilhete OSTREVAN";
// Shared by both voucher failures below, the voucher row and its insurance certificate, so the
// operator reads the same text for either.
constexpr const char* kMsgVoucherSeguro = "Erro ao gravar o VOUCHER Outras Receitas de seguro viagem!";

// A printer counter as the client gives it (zero-filled text), stored one higher.
int32_t ContadorSeguinte(const std::string& nome, const std::string& valor) {
    // Surrounding blanks are trimmed and leading zeros do not matter: "000123" parses to 123 and
    // returns 124. Empty or non-numeric text raises an exception naming the counter, which leaves
    // the transaction body before the counters are written.
    int32_t n = 0;
    if (!platform::TryStrToInt(platform::Trim(valor), n))
        throw platform::Exception("Contador " + nome + " do ECF inválido: \"" + valor + "\".");
    return n + 1;
}

// The existing ticket with its complement and its valid child-gratuity ticket.
std::unique_ptr<platform::Query> PassagemExistente(platform::Connection& c, const TMSGPA50& p) {
    // The caller owns the open query and must test Eof before reading a field. Its values are
    // those from before the new ticket is written, and later steps rely on that after the old row
    // has been updated.
    auto q = std::make_unique<platform::Query>(&c);
    // The complement is a LEFT JOIN, so a ticket without one still comes back, with null
    // complement fields. The child subquery gives the first linked ticket with SitBilh 'N' and
    // TipoBilh '08', or 0 when there is none. FOR UPDATE holds the old row until the transaction
    // ends, so two terminals working on the same ticket take turns; run it only inside a
    // transaction. If several rows share the key, the lowest Id wins.
    q->SetSQL("SELECT Passagem.Id, Passagem.Codigo, Passagem.Linha, STR_TO_DATE(Passagem.Viagem, '%Y-%m-%d') AS Viagem, Passagem.Venda, Passagem.Saida, "
              "Passagem.HorPart, Passagem.HorInic, Passagem.Categ, Passagem.CodOrig, Passagem.CodDes, Passagem.CodEmb, Passagem.Desemb, "
              "Passagem.Sentido, Passagem.Tarifa, Passagem.CodAgExt, Passagem.Modelo, Passagem.Serie, Passagem.Bilhete, "
              "Complemento.Viagem_Id, Complemento.TarifaReal, Complemento.TarifaPromocional, Complemento.TarifaTipo, "
              "Complemento.Pessoa_Id, Complemento.IDAmigo, "
              "IFNULL((SELECT Vinculo.Passagem_Id_Vinculada FROM PassagemVinculo AS Vinculo JOIN DaRod.MSGPA50 AS "
              "Crianca ON Crianca.Id = Vinculo.Passagem_Id_Vinculada WHERE Vinculo.Passagem_Id_Principal = Passagem.Id "
              "AND Crianca.SitBilh = 'N' AND Crianca.TipoBilh = '08' ORDER BY Vinculo.Id LIMIT 1), 0) AS "
              "GratuidadeCrianca_VinculadaID "
              "FROM DaRod.MSGPA50 AS Passagem LEFT JOIN DaRod.MSGPA50Complemento AS Complemento ON "
              "Complemento.MSGPA50_Id = Passagem.Id WHERE Passagem.Empresa = :Codigo AND Passagem.Modelo = :Modelo AND "
              "Passagem.Serie = :Serie AND Passagem.Bilhete = :Bilhete ORDER BY Passagem.Id LIMIT 1 FOR UPDATE");
    // The key is matched as given (the ticket's company under the client's Codigo).
    q->ParamByName("Codigo").SetAsString(p.Codigo);
    // No padding is applied here, while the INSERT below stores Modelo filled with blanks to 10
    // and Serie to 5, and Bilhete zero-filled to 10. Values for a ticket stored that way must
    // arrive in the same shape to match.
    q->ParamByName("Modelo").SetAsString(p.Modelo);
    q->ParamByName("Serie").SetAsString(p.Serie);
    q->ParamByName("Bilhete").SetAsString(p.Bilhete);
    q->Open();
    return q;
}

// The real fare of the existing ticket's stretch from the pricing pipeline.
platform::Currency TarifaRealPrecificada(platform::Connection& c, TPrecificacaoPipeline precificacao,
                                         const platform::Query& a, const TSessao& Sessao) {
    // Rebuilds the pricing request from the old ticket's own columns, so the fare is that of its
    // line, stretch and dates and not of anything the client sent. Only the real fare of the
    // result is used.
    TTarifaV1 F;
    F.Linha_Codigo = a.FieldByName("Linha").AsString();
    // Viagem is stored as text and converted in the query, so it can be null; DataViagem then
    // keeps its initial value.
    if (!a.FieldByName("Viagem").IsNull()) F.DataViagem = a.FieldByName("Viagem").AsDateTime();
    F.DataVenda = a.FieldByName("Venda").AsDateTime();
    F.DataSaida = a.FieldByName("Saida").AsDateTime();
    F.HoraSaida = a.FieldByName("HorPart").AsDateTime();
    F.Categoria_Codigo = a.FieldByName("Categ").AsString();
    F.Origem_Codigo = a.FieldByName("CodOrig").AsString();
    F.Destino_Codigo = a.FieldByName("CodDes").AsString();
    F.Embarque_Codigo = a.FieldByName("CodEmb").AsString();
    F.Desembarque_Codigo = a.FieldByName("Desemb").AsString();
    // The authorised discount is looked up under the old ticket's key, because the new ticket has
    // no discount of its own at this point.
    F.DescontoAutorizado.Empresa_Codigo = a.FieldByName("Codigo").AsString();
    F.DescontoAutorizado.Modelo_Codigo = a.FieldByName("Modelo").AsString();
    F.DescontoAutorizado.Serie_Codigo = a.FieldByName("Serie").AsString();
    F.DescontoAutorizado.Bilhete_Codigo = a.FieldByName("Bilhete").AsString();
    // Sentido "1" becomes "Ida" and any other value, empty included, becomes "Volta". The same
    // text then selects the schedule in the query below.
    F.Horario_Sentido = EqualsIgnoreCase(a.FieldByName("Sentido").AsString(), "1") ? "Ida" : "Volta";
    F.BuscarLinhaEstadual = true;
    F.BuscarTarifaAdicional = false;
    F.eIdosoParcial = false;
    F.eMelhorIdade = false;
    F.eMostrarMsgErro = true;
    F.eConexao = false;
    F.eVendaCasada = false;
    F.Poltrona = 0;
    F.TipoAproveitamento.clear();
    F.Sessao = Sessao;
    // The fare tables are kept per line, schedule and trip (their vehicle type): the ones
    // of the ticket's departure.
    platform::Query q(&c);
    // LEFT JOINs keep the line even when no schedule or trip matches, so its Id is still found.
    // With several matches, the order by schedule and trip Id makes the choice repeatable.
    q.SetSQL("SELECT Linha.Id, Horario.Id, Viagem.Id FROM Linha LEFT JOIN Horario ON Horario.Linha_Id = Linha.Id AND "
             "Horario.Sentido = :Sentido AND Horario.HoraSaida = :Hora LEFT JOIN Viagem ON Viagem.Horario_Id = "
             "Horario.Id AND Viagem.DataSaida = :Data AND Viagem.HoraSaida = :Hora WHERE Linha.Codigo = :Linha "
             "ORDER BY Horario.Id, Viagem.Id LIMIT 1");
    q.ParamByName("Sentido").SetAsString(F.Horario_Sentido);
    // The schedule is matched on HorInic and not on HorPart, which goes to the request as
    // HoraSaida. The two can differ on one ticket, so they are not interchangeable here.
    q.ParamByName("Hora").SetAsTime(platform::TimeOf(a.FieldByName("HorInic").AsDateTime()));
    q.ParamByName("Data").SetAsDate(platform::DateOf(F.DataSaida));
    q.ParamByName("Linha").SetAsString(F.Linha_Codigo);
    q.Open();
    // The operation date is today, while DataVenda above stays the old ticket's sale date.
    F.DataOperacao = platform::DateOf(platform::Now());
    // With an unknown line code the three ids stay unset and the pipeline is still called with the
    // codes alone.
    if (!q.Eof()) {
        F.Linha_Id = q.Fields(0).AsInteger();
        F.Horario_Id = q.Fields(1).AsInteger();
        F.Viagem_Id = q.Fields(2).AsInteger();
    }
    // A pricing failure raises an exception with the pipeline's message, so a ticket that needs a
    // calculated fare is not issued without one.
    if (!precificacao.BuscarTarifaDescontoV1(F, true)) throw platform::Exception("Erro ao buscar tarifa precificação: " + F.MsgErro);
    return F.TarifaCalculada.TarifaReal;
}

}  // namespace

// Two keys travel side by side: Codigo, Modelo, Serie and Bilhete of Passagem name the old ticket,
// while Impresso names the form the new one is issued on. Passagem_Marcada_Id is the ticket the
// new one is linked to. On success Passagem.Id holds the new ticket's Id, and the layout outputs
// are filled only for some printed forms. Returns false only when the old ticket is not found;
// failures come out as exceptions.
bool TServicoEmissaoBalcao::ConfirmarPassagemVinculo(TMSGPA50& Passagem, TImpresso& Impresso, int32_t Passagem_Marcada_Id,
                                            std::string& Layout, std::string& Impressora, std::string& LPP,
                                            int32_t& Altura, int32_t& Largura, TSessao& Sessao,
                                            TKaDadosECF& ADadosECF, bool ECFHabilitada) {
    Layout.clear();
    Impressora.clear();
    LPP.clear();
    const bool contingencia = Passagem.TipoDescricao == kSubstituicaoContingencia;
    const bool irma = Passagem.TipoDescricao == kSubstituicaoIrma;
    // 4 links a contingency substitute and 5 a sister-company one; any other kind text falls to 2,
    // the value also written below for a child gratuity.
    const int32_t tipoVinculo = contingencia ? 4 : irma ? 5 : 2;
    const TTipoFormulario forma = estoque::TipoFormulario(Impresso.Modelo_Codigo, true);
    // Electronic forms have no paper to claim as used and get no print layout; both tests below
    // depend on this flag.
    const bool eletronica = forma == TTipoFormulario::BPe || forma == TTipoFormulario::Voucher;
    // Left without zeros on purpose of the SQL, which pads where the column needs it: number 1234
    // is bound as "1234" and stored as "0000001234" by LPAD.
    const std::string numero = std::to_string(Impresso.Bilhete_Numero);
    bool achou = false;
    platform::Connection& c = gravacao_;
    try {
        // Written in the session's and its operators' names, at its agency, into its sale:
        // refused before any write when any of them is not the principal's.
        VerificarPrincipalSessao(Sessao);
        VerificarPrincipalSeccionamentoCodigo(Sessao.Seccionamento_Codigo);
        VerificarPrincipalSeccionamentoCodigo(Passagem.Agencia);
        estoque::VerificarOperadoresDoPrincipal(Sessao.Funcionario_CodigoSAT, Passagem.Operador, Passagem.OpConfir);
        VerificarVendaDoPrincipal(c, Passagem.Venda_Id);
        // The body may run more than once, so whatever it leaves in the caller's variables must be
        // reset or overwritten on each run. The outputs are therefore cleared again inside it, and
        // Passagem.Id is assigned anew after each insert.
        achou = platform::RetryTransaction(c, "ConfirmarPassagemVinculo", [&](platform::Connection& c) {
            Layout.clear();
            Impressora.clear();
            LPP.clear();
            auto a = PassagemExistente(c, Passagem);
            // Nothing to link to: the sale is left as it was.
            if (a->Eof()) return false;
            // Kept for the copy and for closing the old ticket, since both address the row by Id
            // and not by its key.
            const int32_t antiga = a->FieldByName("Id").AsInteger();

            // A voucher form takes its Codigo from the agency's voucher company; other forms take
            // the company of the form. The Empresa column is filled separately from
            // Passagem.Empresa.
            std::string codigo = Impresso.Empresa_Codigo;
            if (forma == TTipoFormulario::Voucher) codigo = dadosreferencia::Empresa_CodigoVoucher(c, Passagem.Agencia);
            // The fare parts and type come from the client, but a sister-company substitute
            // keeps the old ticket's extras and type, and a contingency substitute its
            // operators. Column names only: every value is bound.
            const char* extras = irma ? "Seguro, TaxaEmb, Pedagio, Balsa" : ":Seguro, :TaxaEmb, :Pedagio, :Balsa";
            // A bare column name copies the old ticket's value through the SELECT, while a name
            // with a colon becomes a parameter. An empty type from the client also falls back to
            // the old one.
            const char* tipoBilh = irma || Passagem.TipoBilh.empty() ? "TipoBilh" : ":TipoBilh";
            const char* operadores = contingencia ? "Operador, OperConf" : ":Operador, :OperConf";
            platform::Query q(&c);
            // INSERT ... SELECT takes line, trip, times, seat and stretch straight from the old
            // row, so they cannot drift from it. A column added to the list needs its value at the
            // same position in the SELECT, including the three spliced fragments.
            q.SetSQL(std::string("INSERT INTO DaRod.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, Venda, Hora, ExcBag, "
                                 "SitBilh, TipVenda, CodAgExt, Agencia, Operador, OperConf, CodOAg, NumRMD, NomePass, "
                                 "NumDoc, OrgExp, Fone, CodLin, Linha, Sentido, Categ, Saida, HorInic, Viagem, HorPart, "
                                 "Poltrona, CodOrig, CodDes, CodEmb, Desemb, TipLin, Class, TipoSI, MotViag, Tarifa, "
                                 "Seguro, TaxaEmb, Pedagio, Balsa, TipoBilh) "
                                 "SELECT :Codigo, :Empresa, LPAD(:Modelo, 10, ' '), LPAD(:Serie, 5, ' '), LPAD(:Bilhete, "
                                 "10, '0'), CURRENT_DATE, CURRENT_TIME, 0, 'N', '1', :CodAgExt, :Agencia, ") +
                     operadores +
                     ", :CodOAg, :NumRMD, :NomePass, :NumDoc, :OrgExp, :Fone, CodLin, Linha, Sentido, Categ, Saida, "
                     "HorInic, Viagem, HorPart, Poltrona, CodOrig, CodDes, CodEmb, Desemb, TipLin, Class, TipoSI, "
                     "MotViag, :Tarifa, " +
                     extras + ", " + tipoBilh + " FROM DaRod.MSGPA50 WHERE Id = :Antiga");
            q.ParamByName("Codigo").SetAsString(codigo);
            q.ParamByName("Empresa").SetAsString(Passagem.Empresa);
            q.ParamByName("Modelo").SetAsString(Impresso.Modelo_Codigo);
            q.ParamByName("Serie").SetAsString(Impresso.Serie_Codigo);
            q.ParamByName("Bilhete").SetAsString(numero);
            q.ParamByName("CodAgExt").SetAsString(Passagem.CodAgExt);
            q.ParamByName("Agencia").SetAsString(Passagem.Agencia);
            // The parameter exists only when the fragment chosen above names it, so this condition
            // must mirror the one that picked operadores. The same holds for the extras and the
            // ticket type below.
            if (!contingencia) {
                q.ParamByName("Operador").SetAsString(Passagem.Operador);
                q.ParamByName("OperConf").SetAsString(Passagem.OpConfir);
            }
            q.ParamByName("CodOAg").SetAsString(Passagem.CodOAg);
            q.ParamByName("NumRMD").SetAsString(Passagem.NumRMD);
            q.ParamByName("NomePass").SetAsString(Passagem.NomePass);
            q.ParamByName("NumDoc").SetAsString(Passagem.NumDoc);
            q.ParamByName("OrgExp").SetAsString(Passagem.OrgExp);
            q.ParamByName("Fone").SetAsString(Passagem.Fone);
            // The fare comes from the client in all three kinds, even where the sister-company
            // substitute copies its extras from the old ticket.
            q.ParamByName("Tarifa").SetAsCurrency(Passagem.Tarifa);
            if (!irma) {
                q.ParamByName("Seguro").SetAsCurrency(Passagem.Seguro);
                q.ParamByName("TaxaEmb").SetAsCurrency(Passagem.TaxaEmb);
                q.ParamByName("Pedagio").SetAsCurrency(Passagem.Pedagio);
                q.ParamByName("Balsa").SetAsCurrency(Passagem.Balsa);
                if (!Passagem.TipoBilh.empty()) q.ParamByName("TipoBilh").SetAsString(Passagem.TipoBilh);
            }
            q.ParamByName("Antiga").SetAsInteger(antiga);
            q.ExecSQL();
            // Read before any other insert on this connection: the complement and the link rows
            // written next would replace the last generated Id.
            const int32_t novo = int32_t(c.LastInsertId());
            Passagem.Id = novo;

            // A full gratuity: the real fare of the old ticket's complement, else, for a
            // ticket sold at no fare, the pipeline's; a paid ticket without one gets none.
            const platform::Currency tarifaReal =
                a->FieldByName("TarifaReal").IsNull() ? platform::Currency() : a->FieldByName("TarifaReal").AsCurrency();
            // A stored real fare of zero counts as missing, just like null. With 80.00 stored, the
            // copy branch runs; with none and Tarifa 0 the pipeline prices the ticket; with none
            // and Tarifa 50.00 no complement row is written.
            const bool copiar = tarifaReal > platform::Currency();
            if (copiar || a->FieldByName("Tarifa").AsCurrency() == platform::Currency()) {
                TMSGPA50Complemento k;
                k.MSGPA50_Id = novo;
                k.Viagem_Id = a->FieldByName("Viagem_Id").AsInteger();
                // With a real fare of 80.00 the benefit discount is also 80.00, which with the 100
                // percent below makes the whole fare a gratuity. The promotional fare is carried
                // over as it was.
                if (copiar) {
                    k.TarifaReal = tarifaReal;
                    k.TarifaPromocional = a->FieldByName("TarifaPromocional").AsCurrency();
                    k.TarifaTipo = "Líquido";
                    k.DescontoBeneficio = tarifaReal;
                } else {
                    const platform::Currency calculada = TarifaRealPrecificada(c, TPrecificacaoPipeline(gravacao_, leitura_), *a, Sessao);
                    // Here one calculated value fills the real fare, the promotional fare and both
                    // discounts, so a calculated 65.00 gives a discount of 65.00. The fare type
                    // stays the old complement's.
                    k.TarifaReal = k.TarifaPromocional = k.DescontoValor = k.DescontoBeneficio = calculada;
                    k.TarifaTipo = a->FieldByName("TarifaTipo").AsString();
                }
                k.DescontoPercentagem = platform::Currency(100);
                k.DescontoMsgPassagem = "Gratuidade";
                k.Seccionamento_UF_ICMS = a->FieldByName("CodOrig").AsString();
                // Person and IDAmigo are set only when the old complement has them, so an absent
                // value is not turned into 0 or an empty text.
                if (!a->FieldByName("Pessoa_Id").IsNull()) k.Pessoa_Id = a->FieldByName("Pessoa_Id").AsInteger();
                if (!a->FieldByName("IDAmigo").IsNull()) k.IDAmigo = a->FieldByName("IDAmigo").AsString();
                // Written through the write connection so that the row belongs to the same
                // transaction as the ticket it refers to.
                servicos_.Passagem.GravarMSGP50Complemento(k, &gravacao_);
            }

            q.SetSQL("INSERT INTO PassagemVinculo (Passagem_Id_Principal, Passagem_Id_Vinculada, Tipo) VALUES "
                     "(:Principal, :Vinculada, :Tipo)");
            // The principal is the ticket the caller marked, not the row found by key, and the
            // ticket just inserted is the linked side.
            q.ParamByName("Principal").SetAsInteger(Passagem_Marcada_Id);
            q.ParamByName("Vinculada").SetAsInteger(novo);
            q.ParamByName("Tipo").SetAsInteger(tipoVinculo);
            q.ExecSQL();

            // Logged under the new ticket's Id, while the text names the old ticket: Passagem
            // still carries the old key at this point.
            dadosreferencia::GravarHistoricoPassagem(
                novo,
                estoque::TextoHistoricoEmissao("Atendimento ( " + Passagem.TipoDescricao + " )", c,
                                               Sessao.Seccionamento_Codigo, Sessao.Seccionamento_Nome,
                                               Sessao.Funcionario_CodigoSAT, Sessao.Funcionario_NomeUsual,
                                               Passagem.Codigo + " " + Passagem.Modelo + " " + Passagem.Serie + " " +
                                                   Passagem.Bilhete),
                &c);
            if (Passagem.TipoBilh == "08")
                servicos_.Log("Gravação de passagem criança - Agência emitente: " + Passagem.CodAgExt +
                                      " / Bilhete: " + Passagem.Bilhete);

            if (EqualsIgnoreCase(Passagem.TipoDescricao, kSubstituicaoIrma)) {
                // The sister company's ticket only changes its status to 'S'; its amounts stay on
                // the row.
                q.SetSQL("UPDATE Darod.MSGPA50 SET Darod.MSGPA50.SitBilh = 'S' WHERE Id = :Id");
                q.ParamByName("Id").SetAsInteger(antiga);
                q.ExecSQL();
            } else if (EqualsIgnoreCase(Passagem.TipoDescricao, kSubstituicaoContingencia)) {
                // Besides the status 'S', the contingency ticket loses its fare, extras and excess
                // baggage, so these amounts do not remain on both tickets. The values needed from
                // it were read into the query a before this point.
                q.SetSQL("UPDATE DaRod.MSGPA50 SET SitBilh = 'S', Tarifa = 0, Seguro = 0, TaxaEmb = 0, Balsa = 0, "
                         "Pedagio = 0, ExcBag = 0 WHERE Id = :Id");
                q.ParamByName("Id").SetAsInteger(antiga);
                q.ExecSQL();
                // A child travelling on the old ticket must follow its substitute, so a second
                // link of type 2 is added from the new ticket to the child. The value 0 from the
                // query means there is no such child.
                if (const int32_t crianca = a->FieldByName("GratuidadeCrianca_VinculadaID").AsInteger(); crianca > 0) {
                    q.SetSQL("INSERT INTO PassagemVinculo (Passagem_Id_Principal, Passagem_Id_Vinculada, Tipo) VALUES "
                             "(:Principal, :Vinculada, 2)");
                    q.ParamByName("Principal").SetAsInteger(novo);
                    q.ParamByName("Vinculada").SetAsInteger(crianca);
                    q.ExecSQL();
                }
                // Moves the discount items from the old ticket's key to the new one, so the
                // discount is found under the substitute. Both numbers are zero-filled to 10 and
                // Modelo and Serie are trimmed, unlike in the ticket table, where they are padded
                // with blanks.
                q.SetSQL("UPDATE DaRod.DescontoItem SET Empresa = :NovaEmpresa, Modelo = :NovoModelo, Serie = :NovaSerie, "
                         "Bilhete = LPAD(:NovoBilhete, 10, '0') WHERE Empresa = :Empresa AND Modelo = :Modelo AND "
                         "Serie = :Serie AND Bilhete = LPAD(:Bilhete, 10, '0')");
                q.ParamByName("NovaEmpresa").SetAsString(Impresso.Empresa_Codigo);
                q.ParamByName("NovoModelo").SetAsString(platform::Trim(Impresso.Modelo_Codigo));
                q.ParamByName("NovaSerie").SetAsString(platform::Trim(Impresso.Serie_Codigo));
                q.ParamByName("NovoBilhete").SetAsString(numero);
                q.ParamByName("Empresa").SetAsString(Passagem.Codigo);
                q.ParamByName("Modelo").SetAsString(platform::Trim(Passagem.Modelo));
                q.ParamByName("Serie").SetAsString(platform::Trim(Passagem.Serie));
                q.ParamByName("Bilhete").SetAsString(Passagem.Bilhete);
                q.ExecSQL();
            }

            if (ECFHabilitada) {
                // Must come before the UPDATE below, which finds its row by the new ticket's Id in
                // VendaItemECF.
                servicos_.Itens.GravarVendaItemECF(Passagem.Venda_Id, Impresso.Empresa_Codigo, Impresso.Modelo_Codigo,
                                            Impresso.Serie_Codigo, numero, novo);
                // Only when the printer is not in network mode are the counters taken from the
                // client's data and written here.
                if (!ADadosECF.ModoEmRede) {
                    const TECF ecf = TSMImpressos::SerieECF(c, Passagem.Agencia, Passagem.Empresa, Passagem.PDV);
                    servicos_.Log("Carregar ECF - Confirmando vinculo Agencia: " + Passagem.Agencia +
                                          " Empresa: " + Passagem.Empresa + " PDV: " + std::to_string(Passagem.PDV));
                    servicos_.Log("Carregar ECF - Confirmando vinculo  Numero do Bilhete: " +
                                          std::to_string(ecf.NumeroBilhete));
                    const std::string& serial = ADadosECF.NumeroFabricacaoECF;
                    q.SetSQL("SELECT Id FROM ECFItem WHERE Serial = :Serial ORDER BY Id LIMIT 1");
                    q.ParamByName("Serial").SetAsString(serial);
                    q.Open();
                    // A serial that is not registered gives 0 and the issue goes on; the log line
                    // that follows shows which case occurred.
                    const int32_t ecfItem = q.Eof() ? 0 : q.Fields(0).AsInteger();
                    servicos_.Log("Carregar ECF - ECFItem_Id Id =  " + std::to_string(ecfItem) +
                                          " Numero ECF: " + serial);
                    q.SetSQL("UPDATE VendaItemECF SET NumeroECF = :NumeroECF, CRZ = :CRZ, CRO = :CRO, CBP = :CBP, "
                             "MFAdicional = :MFAdicional, NumeroOrdemUsuarioECF = :NumeroOrdem, COOVinculado = "
                             ":COOVinculado, Totalizador = :Totalizador, GRG = :GRG, GNF = :GNF, CCF = :CCF, COO = :COO, "
                             "Aliquota = :Aliquota, ECFItem_Id = :ECFItem_Id WHERE MSGPA50_Id = :Id");
                    q.ParamByName("NumeroECF").SetAsString(serial);
                    q.ParamByName("CRZ").SetAsString(ADadosECF.CRZ);
                    q.ParamByName("CRO").SetAsString(ADadosECF.CRO);
                    q.ParamByName("CBP").SetAsString(ADadosECF.CBP);
                    q.ParamByName("MFAdicional").SetAsString(ADadosECF.MFDAdicional);
                    q.ParamByName("NumeroOrdem").SetAsString(ADadosECF.NumeroOrdemUsuario);
                    q.ParamByName("COOVinculado").SetAsString(ADadosECF.COOVinculado);
                    q.ParamByName("Totalizador").SetAsFloat(ADadosECF.TotalizadorParcial);
                    // The four counters are stored one above the client's reading, for example
                    // "000041" as 42. A value that is not a number stops the issue.
                    q.ParamByName("GRG").SetAsInteger(ContadorSeguinte("GRG", ADadosECF.GRG));
                    q.ParamByName("GNF").SetAsInteger(ContadorSeguinte("GNF", ADadosECF.GNF));
                    q.ParamByName("CCF").SetAsInteger(ContadorSeguinte("CCF", ADadosECF.CCF));
                    q.ParamByName("COO").SetAsInteger(ContadorSeguinte("COO", ADadosECF.COO));
                    // The rate is that of the old ticket's CodAgExt, not of the agency issuing the
                    // new one.
                    q.ParamByName("Aliquota").SetAsCurrency(
                        platform::Currency::FromDouble(TTarifaTributos(gravacao_, leitura_).ICMSAgencia(a->FieldByName("CodAgExt").AsString())));
                    q.ParamByName("ECFItem_Id").SetAsInteger(ecfItem);
                    q.ParamByName("Id").SetAsInteger(novo);
                    q.ExecSQL();
                    // Records the form's number as the printer's latest ticket. Serial, company
                    // and PDV must all match, so the same serial registered at another company or
                    // point of sale is left alone.
                    q.SetSQL("UPDATE ECFItem JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = ECFItem.Pessoa_Id SET "
                             "ECFItem.NumeroBilhete = :Numero WHERE ECFItem.Serial = :Serial AND PessoaEmpresa.Codigo = "
                             ":Empresa AND ECFItem.PDV = :PDV");
                    q.ParamByName("Numero").SetAsInteger(Impresso.Bilhete_Numero);
                    q.ParamByName("Serial").SetAsString(serial);
                    q.ParamByName("Empresa").SetAsString(PadZeros(Passagem.Empresa, 5));
                    q.ParamByName("PDV").SetAsInteger(Passagem.PDV);
                    q.ExecSQL();
                    servicos_.Log("Atualizando bilhetes Empresa: " + Passagem.Empresa + " PDV: " +
                                          std::to_string(Passagem.PDV) + " Numero Bilhete: " + numero +
                                          " Numero de Serie: " + serial);
                }
            } else if (eletronica) {
                // An electronic ticket enters the sale by its Id, and only if there is a sale; a
                // Venda_Id of 0 adds no item.
                if (Passagem.Venda_Id > 0) servicos_.Itens.BPe_GravarVendaItem(Passagem.Venda_Id, novo, &gravacao_);
            } else {
                // Claimed, not just flagged: of two terminals issuing on one form, the second
                // finds it used and writes nothing.
                TSMImpressos::MarcarImpressoUtilizado(c, Impresso.Empresa_Codigo, platform::Trim(Impresso.Modelo_Codigo),
                                        platform::Trim(Impresso.Serie_Codigo), Impresso.Bilhete_Numero, true);
                // The form is claimed even without a sale, because it is used up either way; only
                // the sale item depends on Venda_Id.
                if (Passagem.Venda_Id > 0)
                    servicos_.Itens.GravarVendaItem(Passagem.Venda_Id, Impresso.Empresa_Codigo, Impresso.Modelo_Codigo,
                                             Impresso.Serie_Codigo, numero);
            }

            // A layout is produced only for a paper form at a computerised point, for a child
            // ticket (type '08') or a sister-company substitute. In the other cases the layout
            // texts go back empty.
            if (!eletronica && !ECFHabilitada && Passagem.Informatizado == 1 && (Passagem.TipoBilh == "08" || irma))
                servicos_.GerarLayoutImpressao(Impresso.Empresa_Codigo, Impresso.Modelo_Codigo, Impresso.Serie_Codigo,
                                              numero, Sessao.Terminal_Id, Layout, Impressora, LPP, Altura, Largura,
                                              Passagem.TipoDescricao);

            // Runs after the ticket exists, because the voucher refers to its Id. A SeguroViagem
            // of zero skips the block.
            if (Passagem.SeguroViagem > platform::Currency()) {
                try {
                    // The voucher series is chosen for the session's agency and the old ticket's
                    // company, not for the company of the new form.
                    auto serie = dadosreferencia::BPe_CalcularSerieBilheteUF(c, Sessao.Seccionamento_Codigo,
                                                                       a->FieldByName("Codigo").AsString(), "VOUCHER", "");
                    // No voucher series at the agency: the ticket goes without its voucher.
                    if (serie && !serie->Bilhete.empty()) {
                        int32_t voucher = 0;
                        // Success needs both a true result and a voucher Id of at least 1, since
                        // the certificate and the sale item that follow use that Id.
                        if (!servicos_.Vouchers.GravarVOUCHEROutrasReceitas(novo, serie->Codigo, serie->Modelo, serie->Serie,
                                                                  serie->Bilhete, "27", Passagem.SeguroViagem, voucher,
                                                                  Sessao.Seccionamento_Codigo,
                                                                  Sessao.Funcionario_CodigoSAT, 11) ||
                            voucher < 1)
                            throw platform::Exception(kMsgVoucherSeguro);
                        if (!servicos_.Seguro.GravarSeguroViagemCertificado(voucher)) throw platform::Exception(kMsgVoucherSeguro);
                        servicos_.Itens.BPe_GravarVendaItem(Passagem.Venda_Id, voucher, &gravacao_);
                    }
                } catch (const std::exception& e) {
                    // A voucher error is not swallowed: the ticket must not be kept with insurance
                    // charged and its voucher half written. The outer handler then adds its own
                    // prefix.
                    estoque::RelancarComPrefixo(e, "Erro! \r\r");
                }
            }

            // Last step of the transaction, so the sale is marked confirmed only once the ticket,
            // its link, the stock and the voucher have gone through.
            q.SetSQL("UPDATE Venda SET Confirmada = 1 WHERE Id = :Venda_Id");
            q.ParamByName("Venda_Id").SetAsInteger(Passagem.Venda_Id);
            q.ExecSQL();
            return true;
        });
    } catch (const std::exception& e) {
        estoque::RelancarComPrefixo(e, "1701 ConfirmarPassagemVinculo - ");
    }
    // Still false when no old ticket was found, in which case nothing was written.
    return achou;
}
