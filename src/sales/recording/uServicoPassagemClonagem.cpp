// uServicoPassagemClonagem: a ticket copied onto another form. ClonarPassagem copies a ticket
// found by its form key (the confirmation of an existing ticket and ALP attendance use it,
// on their own connection and transaction); ClonarPassagemTipoBilhete makes the child
// copy of a ticket for the quick attendance of a child, links it, copies the complement
// and adds it to the sale, all in one transaction. Copies keep NULL as NULL: an open-date
// ticket (no trip, no seat) stays open in its copy. TServicoPassagem
// (recording/uServicoPassagem.h) holds both; the child copy is published on the sales
// module here.
#include <string>

#include "base/KaUtils.h"
#include "host/uParametro.h"
#include "host/uDonoVenda.h"
#include "host/uSMContainer.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "base/uUtil.h"
#include "sales/recording/uServicoPassagem.h"
#include "sales/uSMVendas.h"
#include "sales/uVendasTransacao.h"
#include "host/uDadosReferencia.h"

namespace {

// Raised by both copy methods when the source ticket is missing, so that clients see the same text
// from either.
const char* const kNaoEncontrada = "Passagem não encontrada no sistema.";

// The columns both copies write from the source, by name; each copy adds its own.
const char* const kColunasCopiadas =
    "Saida, Viagem, CodLin, Linha, Sentido, Categ, Poltrona, CodOrig, CodDes, CodEmb, Desemb, Seguro, TaxaEmb, "
    "Balsa, ExcBag, CodAgExt, Agencia, SitBilh, Tipo, TipLin, NomePass, NumDoc, OrgExp, Desconto, Class, TipoSI, "
    "OpDigit, CodOAg, NumRmd, SerieRmd, ModRmd, Fone, NumReq, OExpReq, CidOri, Acres, TipVenda, OperConf, Operador, "
    "CatViag, MotViag";

}  // namespace

// ClonarPassagem is not published here; it works on a connection handed in by server code. The
// Owner rule declared below corresponds to the two Verificar calls that open
// ClonarPassagemTipoBilhete, so the rule and those calls must be kept in step.
void TServicoPassagem::PublishClonagem(platform::rpc::MethodTable<TSMVendas>& table) {
    namespace rule = platform::rpc::rule;
    auto t = table.Service<&TSMVendas::Passagem>();
    t.Publish("ClonarPassagemTipoBilhete", &TServicoPassagem::ClonarPassagemTipoBilhete,
              {"pPassagem_Id", "pVenda_Id", "pTipoBilhete", "pEmpresaDestino", "pModeloDestino", "pSerieDestino",
               "pBilheteDestino"})
        .Writes(rule::Owner,
                "the ticket copied and the sale that takes the copy are the principal's "
                "agency's");
}

// The keys are passed as company, series, model, number, with the series before the model, while
// ClonarPassagemTipoBilhete takes the model first. All are strings, so a swapped pair compiles and
// simply finds nothing or writes a wrong key. The copy and its toll row are separate statements,
// and no transaction is opened here: the caller must hold one for both to succeed or fail
// together.
void TServicoPassagem::ClonarPassagem(const std::string& pEmpresaOrigem, const std::string& pSerieOrigem,
                                      const std::string& pModeloOrigem, const std::string& pBilheteOrigem,
                                      const std::string& pEmpresaDestino, const std::string& pSerieDestino,
                                      const std::string& pModeloDestino, const std::string& pBilheteDestino,
                                      platform::Connection* pConexao) {
    const bool pedagioIntegrado = ParametroGlobal().AsBoolean("PedagioAdicionalIntegrado");
    platform::Query o(pConexao);
    // The source is searched by Codigo alone, not by Codigo or Empresa as in AbrirPassagemEmpresa,
    // and the lowest Id wins among duplicates. COALESCE turns a missing fare or toll into 0, so
    // the sums below work on numbers. The two subqueries find the state of the origin and of the
    // destination from their section codes.
    o.SetSQL(
        "SELECT Passagem.Id, Passagem.CodLin, Passagem.Categ, Passagem.CodOrig, Passagem.CodDes, Passagem.Sentido, "
        "COALESCE(Passagem.Tarifa, 0) AS Tarifa, COALESCE(Passagem.Pedagio, 0) AS Pedagio, "
        "(SELECT UF.Sigla FROM Seccionamento JOIN Localidade ON Localidade.Id = Seccionamento.Localidade_Id "
        "JOIN UF ON UF.Id = Localidade.UF_Id WHERE Seccionamento.Codigo = Passagem.CodOrig LIMIT 1) AS UF_Origem, "
        "(SELECT UF.Sigla FROM Seccionamento JOIN Localidade ON Localidade.Id = Seccionamento.Localidade_Id "
        "JOIN UF ON UF.Id = Localidade.UF_Id WHERE Seccionamento.Codigo = Passagem.CodDes LIMIT 1) AS UF_Destino "
        "FROM DaRod.MSGPA50 AS Passagem WHERE Passagem.Codigo = LPAD(:Codigo, 5, '0') "
        "AND Passagem.Modelo = LPAD(:Modelo, 10, ' ') AND Passagem.Serie = LPAD(:Serie, 5, ' ') "
        "AND Passagem.Bilhete = LPAD(:Bilhete, 10, '0') ORDER BY Passagem.Id LIMIT 1");
    // Blanks are removed before the SQL pads the values. A trailing blank would otherwise stay
    // inside the padded text: "A " would become three blanks, "A" and a blank, which does not
    // match the stored series.
    o.ParamByName("Codigo").SetAsString(platform::Trim(pEmpresaOrigem));
    o.ParamByName("Modelo").SetAsString(platform::Trim(pModeloOrigem));
    o.ParamByName("Serie").SetAsString(platform::Trim(pSerieOrigem));
    o.ParamByName("Bilhete").SetAsString(platform::Trim(pBilheteOrigem));
    o.Open();
    if (o.IsEmpty()) throw platform::Exception(kNaoEncontrada);

    platform::Currency tarifa = o.FieldByName("Tarifa").AsCurrency();
    platform::Currency pedagio = o.FieldByName("Pedagio").AsCurrency();
    // Stays zero unless the branch below fills it, and the last step of the method relies on that.
    platform::Currency pedagioDaTarifa;
    // The comparison ignores case, so "SP" and "sp" are the same state, while "SP" and "RJ" make
    // the ticket interstate.
    const bool interestadual =
        !platform::SameText(o.FieldByName("UF_Origem").AsString(), o.FieldByName("UF_Destino").AsString());
    // With a fare of 100.00 and a stored toll of 7.50, the copy gets a fare of 107.50 and a toll
    // of 0, and 7.50 is recorded as the integrated toll. Without a stored toll, the amount is
    // looked up for the line, category, stretch and direction as of now. That look-up is the one
    // place in this method that asks for the read connection, through Precificacao().
    if (interestadual && pedagioIntegrado) {
        // An interstate ticket carries the toll inside its fare.
        pedagioDaTarifa = pedagio > platform::Currency()
                              ? pedagio
                              : Precificacao().Tributos.Func_ConsPedagio(o.FieldByName("CodLin").AsString(),
                                                          o.FieldByName("Categ").AsString(),
                                                          o.FieldByName("CodOrig").AsString(),
                                                          o.FieldByName("CodDes").AsString(),
                                                          o.FieldByName("Sentido").AsString(), platform::Now());
        tarifa += pedagioDaTarifa;
        // The toll is now part of the fare; left in its own column as well, it would be counted
        // twice.
        pedagio = platform::Currency();
    }
    platform::Query i(pConexao);
    // Columns and values are matched by position, so the two lists must keep the same order;
    // kColunasCopiadas closes both. Codigo stays that of the source and only Empresa takes the
    // destination company. The copy is dated as sold today, and zero dates in DataDigit and
    // DataCaixa become NULL.
    i.SetSQL(std::string("INSERT INTO DaRod.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, Venda, Hora, HorInic, "
                         "HorPart, DataDigit, DataCaixa, Tarifa, Pedagio, TipoBilh, ") +
             kColunasCopiadas +
             ") SELECT Codigo, :Empresa, :Modelo, :Serie, :Bilhete, CURRENT_DATE, CURRENT_TIME, TIME(HorInic), TIME(HorPart), "
             "NULLIF(DataDigit, '0000-00-00'), NULLIF(DataCaixa, '0000-00-00'), :Tarifa, :Pedagio, TipoBilh, " +
             kColunasCopiadas + " FROM DaRod.MSGPA50 WHERE Id = :Id");
    // The destination key is stored padded, as look-ups expect it: company "7" becomes "00007" and
    // number "4521" becomes "0000004521".
    i.ParamByName("Empresa").SetAsString(PadLeft(platform::Trim(pEmpresaDestino), 5, U'0'));
    i.ParamByName("Modelo").SetAsString(PadLeft(platform::Trim(pModeloDestino), 10));
    i.ParamByName("Serie").SetAsString(PadLeft(platform::Trim(pSerieDestino), 5));
    i.ParamByName("Bilhete").SetAsString(PadLeft(platform::Trim(pBilheteDestino), 10, U'0'));
    i.ParamByName("Tarifa").SetAsCurrency(tarifa);
    i.ParamByName("Pedagio").SetAsCurrency(pedagio);
    // The copy is taken from the row found above by its Id, so the amounts worked out from that
    // row and the copied columns belong to the same ticket.
    i.ParamByName("Id").SetAsInteger(o.FieldByName("Id").AsInteger());
    i.ExecSQL();
    // Must be read straight after the insert, before another insert on this connection replaces
    // the generated id.
    const int32_t copia = VelumarServidor->GetLastInsertId(pConexao);
    // Nothing is recorded when the toll look-up returned 0, because the fare was not changed
    // either.
    if (interestadual && pedagioIntegrado && pedagioDaTarifa != platform::Currency())
        GravarMSGPA50PedagioIntegrado(copia, pedagioDaTarifa, pConexao);
}

// Writes the copy, its link, its history, its complement and its sale item one after the other,
// each using the id generated by the first insert. The result is true or an exception; false is
// not returned.
bool TServicoPassagem::ClonarPassagemTipoBilhete(int32_t pPassagem_Id, int32_t pVenda_Id,
                                                 const std::string& pTipoBilhete,
                                                 const std::string& pEmpresaDestino,
                                                 const std::string& pModeloDestino,
                                                 const std::string& pSerieDestino,
                                                 const std::string& pBilheteDestino) {
    // Both checks run before the transaction starts and outside the try, so a refusal reaches the
    // client without the "Erro ao clonar" prefix and before anything is written.
    VerificarPassagemDoPrincipal(gravacao_, pPassagem_Id);
    VerificarVendaDoPrincipal(gravacao_, pVenda_Id);
    try {
        // The body can be run again after a lost lock conflict. It therefore has to start from the
        // parameters each time and keep its writes on cx, where a rollback undoes them; an effect
        // outside that connection would be repeated.
        return vendastransacao::EmTransacao(gravacao_, "ClonarPassagemTipoBilhete",
                           [&](platform::Connection& cx) {
            platform::Connection* c = &cx;
            // This read is more than a check. Without a source row the INSERT ... SELECT below
            // would copy nothing and raise no error, and the steps after it would use an id that
            // belongs to no copy. Its key fields also go into the history text.
            platform::Query o(c);
            o.SetSQL("SELECT Id, Codigo, Modelo, Serie, Bilhete FROM DaRod.MSGPA50 WHERE Id = :Id");
            o.ParamByName("Id").SetAsInteger(pPassagem_Id);
            o.Open();
            if (o.IsEmpty()) throw platform::Exception(kNaoEncontrada);
            // A child travels free of every amount.
            const bool crianca = platform::SameText(pTipoBilhete, "08");
            // The choice is made in the SQL text because a column name cannot be a bound
            // parameter. For "08" the six amount positions read 0; for another kind, such as "01",
            // they name the source columns and copy their values.
            auto montante = [&](const char* coluna) { return crianca ? std::string("0") : std::string(coluna); };
            platform::Query i(c);
            // The target list and the SELECT list are matched by position, so a new column must go
            // into both at the same place. Unlike ClonarPassagem, this copy keeps the sale date
            // and time of the source, and the ticket kind comes from the parameter.
            i.SetSQL(
                "INSERT INTO DaRod.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, TipoBilh, Tarifa, Seguro, TaxaEmb, "
                "Balsa, Pedagio, ExcBag, Venda, Saida, Viagem, DataDigit, HorInic, HorPart, Hora, CodLin, Linha, Sentido, "
                "Categ, Poltrona, CodOrig, CodDes, CodEmb, Desemb, CodAgExt, Agencia, SitBilh, Tipo, TipLin, NomePass, "
                "NumDoc, OrgExp, Desconto, Class, TipoSI, OpDigit, CodOAg, NumRmd, SerieRmd, ModRmd, Fone, NumReq, "
                "OExpReq, CidOri, Acres, TipVenda, OperConf, Operador, CatViag, MotViag) "
                "SELECT Codigo, :Empresa, :Modelo, :Serie, :Bilhete, :TipoBilhete, " +
                montante("Tarifa") + ", " + montante("Seguro") + ", " + montante("TaxaEmb") + ", " + montante("Balsa") +
                ", " + montante("Pedagio") + ", " + montante("ExcBag") +
                ", Venda, Saida, Viagem, DataDigit, HorInic, HorPart, Hora, CodLin, Linha, Sentido, Categ, Poltrona, "
                "CodOrig, CodDes, CodEmb, Desemb, CodAgExt, Agencia, SitBilh, Tipo, TipLin, NomePass, NumDoc, OrgExp, "
                "Desconto, Class, TipoSI, OpDigit, CodOAg, NumRmd, SerieRmd, ModRmd, Fone, NumReq, OExpReq, CidOri, Acres, "
                "TipVenda, OperConf, Operador, CatViag, MotViag FROM DaRod.MSGPA50 WHERE Id = :Id");
            i.ParamByName("Empresa").SetAsString(PadLeft(platform::Trim(pEmpresaDestino), 5, U'0'));
            i.ParamByName("Modelo").SetAsString(PadLeft(platform::Trim(pModeloDestino), 10));
            i.ParamByName("Serie").SetAsString(PadLeft(platform::Trim(pSerieDestino), 5));
            i.ParamByName("Bilhete").SetAsString(PadLeft(platform::Trim(pBilheteDestino), 10, U'0'));
            // The kind is stored exactly as received and compared with "08" in the same form,
            // without trimming, so the caller must pass the bare code.
            i.ParamByName("TipoBilhete").SetAsString(pTipoBilhete);
            i.ParamByName("Id").SetAsInteger(pPassagem_Id);
            i.ExecSQL();
            // Taken before the link row is inserted on the same connection. The link, history,
            // complement and sale item all depend on this id.
            const int32_t copia = VelumarServidor->GetLastInsertId(c);

            platform::Query v(c);
            // The source is the principal and the copy the linked ticket, the same roles that
            // AbrirPassagemEmpresa uses when it looks for a ticket's links.
            v.SetSQL(
                "INSERT INTO PassagemVinculo (Passagem_Id_Principal, Passagem_Id_Vinculada, Tipo) VALUES (:Origem, :Copia, 2)");
            v.ParamByName("Origem").SetAsInteger(pPassagem_Id);
            v.ParamByName("Copia").SetAsInteger(copia);
            v.ExecSQL();

            // The entry belongs to the copy, but the key in its text is that of the source, so the
            // copy's history tells which ticket it came from. It is written on c and disappears
            // with the copy on a rollback.
            dadosreferencia::GravarHistoricoPassagem(
                copia,
                "Operação.....: Atendimento Rápido de Criança\r\nServidor DS..: " +
                    std::to_string(VelumarServidor->ServidorDS()) + "\r\nData e hora..: " +
                    platform::DateTimeToStr(DataHoraAtual(gravacao_)) + " ( Servidor ) \r\nPassagem.....: " +
                    o.FieldByName("Codigo").AsString() + " " + o.FieldByName("Modelo").AsString() + " " +
                    o.FieldByName("Serie").AsString() + " " + o.FieldByName("Bilhete").AsString() + "\r\n",
                c);

            platform::Query m(c);
            // A source without a complement inserts no row and raises no error; the copy then has
            // none either. Only the oldest complement row is taken, and a NULL EmbarqueRealizado
            // becomes 0, because IF treats NULL as false.
            m.SetSQL(
                "INSERT INTO DaRod.MSGPA50Complemento (MSGPA50_Id, Viagem_Id, TarifaTipo, TarifaReal, TarifaPromocional, "
                "DescontoValor, DescontoBeneficio, DescontoPercentagem, DescontoMsgPassagem, ValorTotalPago, ICMSValor, "
                "ICMSPercentagem, OutrosTributosValor, OutrosTributosPercentagem, BPe_Protocolo, EmbarqueRealizado, "
                "DataHoraGravacao, Pessoa_Id, IDAmigo, Desconto_Id) "
                "SELECT :Copia, Viagem_Id, TarifaTipo, TarifaReal, TarifaPromocional, DescontoValor, DescontoBeneficio, "
                "DescontoPercentagem, DescontoMsgPassagem, ValorTotalPago, ICMSValor, ICMSPercentagem, OutrosTributosValor, "
                "OutrosTributosPercentagem, BPe_Protocolo, IF(EmbarqueRealizado, 1, 0), DataHoraGravacao, Pessoa_Id, "
                "IDAmigo, Desconto_Id FROM DaRod.MSGPA50Complemento WHERE MSGPA50_Id = :Id ORDER BY Id LIMIT 1");
            m.ParamByName("Copia").SetAsInteger(copia);
            m.ParamByName("Id").SetAsInteger(pPassagem_Id);
            m.ExecSQL();

            // Tells which item table the sale already uses. The table name is joined into the text
            // since it cannot be bound; it comes only from the literals below, and must stay that
            // way.
            auto temItens = [&](const char* tabela) {
                platform::Query q(c);
                q.SetSQL(std::string("SELECT 1 FROM ") + tabela + " WHERE Venda_Id = :Venda LIMIT 1");
                q.ParamByName("Venda").SetAsInteger(pVenda_Id);
                q.Open();
                return !q.IsEmpty();
            };
            // Serves the two item tables that are filled without a product reference; VendaItem
            // needs one and has its own insert below.
            auto inserirItem = [&](const char* tabela) {
                platform::Query q(c);
                q.SetSQL(std::string("INSERT INTO ") + tabela + " (Venda_Id, MSGPA50_Id) VALUES (:Venda, :Copia)");
                q.ParamByName("Venda").SetAsInteger(pVenda_Id);
                q.ParamByName("Copia").SetAsInteger(copia);
                q.ExecSQL();
            };
            // The tables are tried in a fixed order and the first that holds rows of the sale
            // wins: a sale with rows in both VendaItem and VendaItemBPe gets its new item in
            // VendaItem only. A sale without rows in any of the three gets no item, and the method
            // still returns true.
            if (temItens("VendaItem")) {
                // The number is needed as an integer for the product search and the used flag, so
                // "0000004521" becomes 4521. The other two branches do not convert it.
                const int32_t numero = platform::StrToInt(platform::Trim(pBilheteDestino));
                platform::Query f(c);
                f.SetSQL(
                    "SELECT ProdutoIndividual.Id FROM ProdutoIndividual "
                    "LEFT JOIN Produto ON Produto.Id = ProdutoIndividual.Produto_Id "
                    "LEFT JOIN ProdutoImpresso ON ProdutoImpresso.Produto_Id = Produto.Id "
                    "LEFT JOIN ModeloImpresso ON ModeloImpresso.Id = ProdutoImpresso.ModeloImpresso_Id "
                    "LEFT JOIN SerieImpresso ON SerieImpresso.Id = ProdutoImpresso.SerieImpresso_Id "
                    "LEFT JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Produto.Pessoa_Id_Empresa "
                    "WHERE PessoaEmpresa.Codigo = :Empresa AND ModeloImpresso.Codigo = :Modelo "
                    "AND SerieImpresso.Codigo = :Serie AND ProdutoIndividual.Numero = :Numero LIMIT 1");
                // The search compares with the catalogue codes, so model and series are trimmed
                // and not padded as they are on the ticket row. The company is bound as received
                // and must already have the form of PessoaEmpresa.Codigo; otherwise no product is
                // found.
                f.ParamByName("Empresa").SetAsString(pEmpresaDestino);
                f.ParamByName("Modelo").SetAsString(platform::Trim(pModeloDestino));
                f.ParamByName("Serie").SetAsString(platform::Trim(pSerieDestino));
                f.ParamByName("Numero").SetAsInteger(numero);
                f.Open();
                platform::Query q(c);
                q.SetSQL("INSERT INTO VendaItem (Venda_Id, ProdutoIndividual_Id, MSGPA50_Id) VALUES (:Venda, :Produto, :Copia)");
                q.ParamByName("Venda").SetAsInteger(pVenda_Id);
                // A form with no matching individual product does not stop the copy: the item is
                // still added to the sale, with a NULL product.
                if (f.IsEmpty()) q.ParamByName("Produto").SetValue(platform::Variant::Null());
                else q.ParamByName("Produto").SetAsInteger(f.Fields(0).AsInteger());
                q.ParamByName("Copia").SetAsInteger(copia);
                q.ExecSQL();
                // The form is marked as used on the same connection, so a rollback also releases
                // it. This is the only branch that marks it, and the step must have been supplied
                // in TPassos, because calling an empty std::function throws.
                passos_.MarcarImpressoUtilizado(pEmpresaDestino, platform::Trim(pModeloDestino),
                                                platform::Trim(pSerieDestino), numero, c, true);
            } else if (temItens("VendaItemBPe")) {
                inserirItem("VendaItemBPe");
            } else if (temItens("VendaItemECF")) {
                inserirItem("VendaItemECF");
            }
            return true;
        });
    } catch (const std::exception& e) {
        // Nothing is returned after this call, so the method depends on RelancarComContexto always
        // raising.
        vendastransacao::RelancarComContexto(e, "Erro ao clonar passagem tipo bilhete: ");
    }
}
