// TServicoSubstituicaoVoucher (see uServicoSubstituicaoVoucher.h).
#include "sales/changes/uServicoSubstituicaoVoucher.h"

#include <exception>
#include <string>
#include <vector>

#include "base/KaUtils.h"
#include "base/uTipo_Email.h"
#include "base/uTipo_Fiscal.h"
#include "base/uTipo_Sessao.h"
#include "host/uParametro.h"
#include "host/uDonoVenda.h"
#include "host/uPrincipal.h"
#include "host/uContextoChamada.h"
#include "platform/core/Convert.h"
#include "platform/core/Currency.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "pricing/uTarifaTributos.h"
#include "sales/queries/uConsultasPagamento.h"
#include "sales/printing/uServicoImpressao.h"
#include "sales/uSMVendas.h"
#include "sales/uVendasTransacao.h"
#include "schedules/KaGuardaPoltrona.h"
#include "host/uDadosReferencia.h"

namespace {

// Key of a ticket in DaROD.MSGPA50, used under the alias Passagem. The stored columns are fixed
// width, so the parameters are padded in SQL and callers pass raw values: company "5" is compared
// as "00005" and number "123" as "0000000123", while model and series are filled with leading
// blanks. A row whose Codigo is NULL matches whatever company was asked for.
const char* const kIdentidade =
    "(Passagem.Codigo IS NULL OR Passagem.Codigo = LPAD(:Empresa_Codigo, 5, '0'))     AND Passagem.Modelo = "
    "LPAD(:Modelo_Codigo, 10, ' ')     AND Passagem.Serie = LPAD(:Serie_Codigo, 5, ' ')    AND Passagem.Bilhete = "
    "LPAD(:Bilhete_Numero, 10, '0') ";

// Binds the raw values under the four parameter names of kIdentidade. The DescontoItem query in
// Gravar uses the same names with its own trimming, so renaming a parameter means changing both
// statements and this helper together.
void Identidade(platform::Query& q, const std::string& empresa, const std::string& modelo, const std::string& serie,
                const std::string& bilhete) {
    q.ParamByName("Empresa_Codigo").SetAsString(empresa);
    q.ParamByName("Modelo_Codigo").SetAsString(modelo);
    q.ParamByName("Serie_Codigo").SetAsString(serie);
    q.ParamByName("Bilhete_Numero").SetAsString(bilhete);
}

// A NULL column becomes an empty string, so the comparisons and look-ups fed from the old ticket
// need no null test of their own.
std::string Texto(const platform::Field& f) { return f.IsNull() ? std::string() : f.AsString(); }

// Runs a step; the first member words its failure with the step's own text.
template <class F>
void Passo(bool comTexto, const std::string& texto, F&& f) {
    // Without step text (V2) the step runs bare and its exception leaves unchanged.
    if (!comTexto) return f();
    try {
        f();
    } catch (const std::exception& e) {
        vendastransacao::RelancarComContexto(e, texto);
    }
}

// Next value of a printer counter held as text. It goes through an integer, so padding is lost: "
// 000123" gives "124".
std::string Contador(const std::string& valor) { return std::to_string(platform::StrToInt(platform::Trim(valor)) + 1); }

}  // namespace

// Compares the first three characters exactly as received, with no trimming or change of case. An
// empty or shorter model gives false, since substr from position 0 does not throw.
bool TServicoSubstituicaoVoucher::FormaECF(const std::string& Modelo) { return Modelo.substr(0, 3) == "ECF"; }

// Writes the whole exchange on the write connection and returns the Id of the new ticket row. It
// has to run inside the transaction opened by Substituir: the row lock taken below lasts only as
// long as that transaction, and a failure halfway must also undo the copied ticket, the link and
// the sale item. V2 and the first member share the path but differ in link type, in the old
// ticket's final status and in how the sale is closed.
int32_t TServicoSubstituicaoVoucher::Gravar(const TPedidoSubstituicaoVoucher& P, const TImpressoPersistent& I,
                                            const TKaDadosECF& ECF, const TVersaoSubstituicaoVoucher& V,
                                            bool pedagioIntegrado) {
    platform::Connection* c = &gravacao_;
    const bool v1 = !V.V2;
    int32_t agencia_Id = 0;
    {
        platform::Query q(c);
        q.SetSQL("SELECT Id FROM Seccionamento WHERE Codigo = :Codigo");
        q.ParamByName("Codigo").SetAsString(P.Agencia);
        q.Open();
        // An agency code that is not found is no error here; the Id stays 0 and is passed on as 0
        // when the sale date and time are asked for.
        if (!q.IsEmpty()) agencia_Id = q.FieldByName("Id").AsInteger();
    }
    const std::string modeloNovo = I.Modelo_Codigo;
    const bool voucher = modeloNovo == "VOUCHER";
    // Codigo and Empresa of the new row can differ: a VOUCHER takes the voucher company of the
    // agency as its Codigo, while Empresa is still the company given with the form.
    const std::string codigoNovo =
        platform::Trim(modeloNovo) != "VOUCHER" ? I.Empresa_Codigo : dadosreferencia::Empresa_CodigoVoucher(gravacao_, P.Agencia);

    // The substituted ticket, locked: a second terminal waits here and then sees this
    // call's link.
    int32_t antiga = 0;
    {
        platform::Query q(c);
        // Several rows can match, since a NULL Codigo fits any company. The lowest Id is then
        // taken, so repeated calls with the same identity lock and test the same row.
        q.SetSQL(std::string("SELECT Id FROM DaROD.MSGPA50 AS Passagem   WHERE ") + kIdentidade +
                 "ORDER BY Passagem.Id LIMIT 1 FOR UPDATE");
        Identidade(q, P.Empresa, P.Modelo, P.Serie, P.Bilhete);
        q.Open();
        if (q.IsEmpty()) throw platform::Exception("Passagem não encontrada no sistema.");
        antiga = q.FieldByName("Id").AsInteger();
    }

    // The first member refuses the exchange only when a type-10 link points to a ticket row that
    // still exists. Links whose new ticket has been deleted are orphans: they are removed so that
    // they do not block the old ticket.
    if (v1) {
        platform::Query q(c);
        q.SetSQL("SELECT    Id,   EXISTS(     SELECT       MSGPA50.Id     FROM DaROD.MSGPA50     WHERE MSGPA50.Id = "
                 "PassagemVinculo.Passagem_Id_Vinculada   )As ExistePassagem FROM PassagemVinculo WHERE "
                 "Passagem_Id_Principal = :Id_Principal AND Tipo = :Tipo ");
        q.ParamByName("Id_Principal").SetAsInteger(antiga);
        q.ParamByName("Tipo").SetAsInteger(10);
        q.Open();
        bool vinculada = false;
        std::vector<int32_t> orfaos;
        for (; !q.Eof(); q.Next()) {
            // Orphan Ids are only collected here; the deletes run after the cursor is closed,
            // because they use the same connection.
            if (q.FieldByName("ExistePassagem").AsInteger() == 1) vinculada = true;
            else orfaos.push_back(q.FieldByName("Id").AsInteger());
        }
        q.Close();
        for (int32_t id : orfaos) {
            try {
                platform::Query d(c);
                d.SetSQL("DELETE FROM PassagemVinculo WHERE Id = :Id");
                d.ParamByName("Id").SetAsInteger(id);
                d.ExecSQL();
            } catch (const std::exception& e) {
                // Failing to remove an orphan is logged and the exchange goes on, as the orphan
                // alone is no reason to refuse. A lock conflict is different: MySQL rolls the
                // transaction back on a deadlock, so going on would write the remaining rows
                // without the lock on the old ticket.
                if (platform::IsLockConflict(e)) throw;
                ctx_.LogTXT("Erro ao excluir vinculo de passagem: " + platform::MessageOf(e),
                                        "ExcluirVinculo.log");
            }
        }
        if (vinculada) throw platform::Exception("Passagem principal já vinculada!");
    } else {
        // V2 looks for type 3, the type it writes itself, and any such link refuses the exchange,
        // whether or not the linked ticket still exists.
        platform::Query q(c);
        q.SetSQL("SELECT Id FROM PassagemVinculo WHERE Passagem_Id_Principal = :Id_Principal   AND Tipo = :Tipo ");
        q.ParamByName("Id_Principal").SetAsInteger(antiga);
        q.ParamByName("Tipo").SetAsInteger(3);
        q.Open();
        if (!q.IsEmpty()) throw platform::Exception("Passagem principal já vinculada!");
    }

    platform::Query s(c);
    s.SetSQL("SELECT TipoBilh, Tarifa, Pedagio, CodLin, CodOrig, CodDes, Sentido, Categ FROM DaROD.MSGPA50 AS "
             "Passagem WHERE Passagem.Id = :Id LIMIT 1");
    s.ParamByName("Id").SetAsInteger(antiga);
    s.Open();
    const std::string tipo = Texto(s.FieldByName("TipoBilh"));
    platform::Currency tarifa = s.FieldByName("Tarifa").AsCurrency();
    platform::Currency pedagio = s.FieldByName("Pedagio").AsCurrency();
    platform::Currency pedagioLinha;
    bool linhaPedagio = false;
    // Integrated toll: for the first member, with the parameter on and origin and destination in
    // different states, the toll moves into the fare. Fare 100 and toll 8 become fare 108 and toll
    // 0, with 8 kept for a toll line of its own. A trip within one state keeps both amounts as
    // they were.
    if (v1 && pedagioIntegrado &&
        !platform::SameText(servicos_.Reserva.SeccionamentoUFSigla(Texto(s.FieldByName("CodOrig"))),
                            servicos_.Reserva.SeccionamentoUFSigla(Texto(s.FieldByName("CodDes"))))) {
        if (pedagio != platform::Currency()) {
            pedagioLinha = pedagio;
            linhaPedagio = true;
        } else {
            // The old ticket carries no toll, so it is looked up for the same line, category,
            // stretch and direction as of now. If that is zero too, the fare stays the same and no
            // toll line is written.
            pedagioLinha = TTarifaTributos(gravacao_).Func_ConsPedagio(
                Texto(s.FieldByName("CodLin")), Texto(s.FieldByName("Categ")), Texto(s.FieldByName("CodOrig")),
                Texto(s.FieldByName("CodDes")), Texto(s.FieldByName("Sentido")), platform::Now());
            linhaPedagio = pedagioLinha != platform::Currency();
        }
        tarifa = tarifa + pedagioLinha;
        // The amount is now inside the fare; leaving it here as well would charge it twice on the
        // new row.
        pedagio = platform::Currency();
    }
    s.Close();

    // Types "12" and "03" become "01" on the new ticket; every other type is carried over
    // unchanged.
    const std::string tipoNovo = platform::SameText(tipo, "12") || platform::SameText(tipo, "03") ? "01" : tipo;
    const platform::TDateTime venda = platform::DateOf(servicos_.Reserva.DataHoraSeccionamento(agencia_Id));
    const platform::TDateTime hora = platform::TimeOf(servicos_.Reserva.DataHoraSeccionamento(agencia_Id));
    int32_t nova = 0;
    {
        platform::Query i(c);
        // Copies the old row under the new identity. Only the parameters differ: identity, sale
        // date and time, fare, toll, selling agency, ticket type and operator. Trip, seat,
        // passenger and the rest come from the old row, SitBilh included, so this insert must stay
        // ahead of the update that marks the old ticket; otherwise the new ticket would be born
        // with status "E" or "S".
        i.SetSQL(
            "INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, Venda, Tarifa, Pedagio, CodAgExt, "
            "TipoBilh, Hora, Operador, Saida, Viagem, CodLin, Linha, Sentido, HorInic, HorPart, Categ, Poltrona, "
            "CodOrig, CodDes, CodEmb, Desemb, Seguro, TaxaEmb, Balsa, ExcBag, Agencia, SitBilh, Tipo, TipLin, "
            "NomePass, NumDoc, OrgExp, NumAlp, Desconto, Class, TipoSI, OpDigit, DataDigit, CodOAg, AutDesc, NumRmd, "
            "SerieRmd, ModRmd, Fone, NumReq, OExpReq, CidOri, Acres, TipVenda, OperConf, OperResv, CatViag, MotViag) "
            "SELECT :Codigo, :Empresa, LPAD(:Modelo, 10, ' '), LPAD(:Serie, 5, ' '), LPAD(:Bilhete, 10, '0'), "
            ":Venda, :Tarifa, :Pedagio, :CodAgExt, :TipoBilh, :Hora, :Operador, Saida, Viagem, CodLin, Linha, "
            "Sentido, HorInic, HorPart, Categ, Poltrona, CodOrig, CodDes, CodEmb, Desemb, Seguro, TaxaEmb, Balsa, "
            "ExcBag, Agencia, SitBilh, Tipo, TipLin, NomePass, NumDoc, OrgExp, NumAlp, Desconto, Class, TipoSI, "
            "OpDigit, DataDigit, CodOAg, AutDesc, NumRmd, SerieRmd, ModRmd, Fone, NumReq, OExpReq, CidOri, Acres, "
            "TipVenda, OperConf, OperResv, CatViag, MotViag FROM DaROD.MSGPA50 AS Passagem WHERE Passagem.Id = :Id "
            "LIMIT 1");
        i.ParamByName("Codigo").SetAsString(codigoNovo);
        i.ParamByName("Empresa").SetAsString(I.Empresa_Codigo);
        i.ParamByName("Modelo").SetAsString(I.Modelo_Codigo);
        i.ParamByName("Serie").SetAsString(I.Serie_Codigo);
        i.ParamByName("Bilhete").SetAsString(std::to_string(I.Bilhete_Numero));
        i.ParamByName("Venda").SetAsString(platform::FormatDateTime("yyyy-mm-dd", venda));
        i.ParamByName("Tarifa").SetAsCurrency(tarifa);
        i.ParamByName("Pedagio").SetAsCurrency(pedagio);
        i.ParamByName("CodAgExt").SetAsString(P.Agencia);
        i.ParamByName("TipoBilh").SetAsString(tipoNovo);
        i.ParamByName("Hora").SetAsString(platform::FormatDateTime("hh:nn:ss", hora));
        i.ParamByName("Operador").SetAsString(P.AgenteCodigoSAT);
        i.ParamByName("Id").SetAsInteger(antiga);
        i.ExecSQL();
        // The row this call inserted: a look-up by the new identity finds nothing for a
        // VOUCHER, whose company code is the agency's voucher company.
        nova = int32_t(c->LastInsertId());
    }
    // Needs the new row's Id, so it can only follow the insert. It records separately the toll
    // that was added to the fare above.
    if (linhaPedagio) servicos_.Passagem.GravarMSGPA50PedagioIntegrado(nova, pedagioLinha, c);

    // MSGPA50 stores model and series padded, while the discount items and the printed-form tables
    // are matched on bare codes; these trimmed copies serve the latter.
    const std::string modeloNovoTrim = platform::Trim(I.Modelo_Codigo), serieNovaTrim = platform::Trim(I.Serie_Codigo);
    {
        platform::Query d(c);
        d.SetSQL("SELECT Id, Desconto_Id FROM DAROD.DescontoItem  WHERE DescontoItem.Empresa = :Empresa_Codigo    AND "
                 "DescontoItem.Modelo = TRIM(:Modelo_Codigo)    AND DescontoItem.Serie = TRIM(:Serie_Codigo)    AND "
                 "DescontoItem.Bilhete = :Bilhete_Numero ORDER BY Id");
        Identidade(d, P.Empresa, P.Modelo, P.Serie, P.Bilhete);
        d.Open();
        // The items are read into memory first, because the loop below inserts into the same table
        // through the same connection.
        std::vector<std::pair<int32_t, int32_t>> itens;
        for (; !d.Eof(); d.Next())
            itens.emplace_back(d.FieldByName("Id").AsInteger(), d.FieldByName("Desconto_Id").AsInteger());
        d.Close();
        for (const auto& [item, desconto] : itens) {
            int32_t novoDesconto = 0;
            // Each item gets its own copy of the discount header, even when old items shared one:
            // items 7 and 8 under header 3 produce two new headers. Operator, agency and recording
            // date are those of this exchange; name, CPF and print date are copied.
            Passo(v1, "Problemas ao inserir DaROD.Desconto: ", [&] {
                platform::Query h(c);
                h.SetSQL("INSERT INTO DaRod.Desconto (UsuarioSat, Agencia, DataGravacao, HoraGravacao,  "
                         "DataImpressao, HoraImpressao, Nome, CPF, Telefone, ReciboManual) SELECT :UsuarioSat, "
                         ":Agencia, CURRENT_DATE, CURRENT_TIME,  DataImpressao, HoraImpressao, Nome, CPF, Telefone, "
                         "ReciboManual FROM DaROD.Desconto WHERE Id = :Id ");
                h.ParamByName("UsuarioSat").SetAsString(P.AgenteCodigoSAT);
                h.ParamByName("Agencia").SetAsString(P.Agencia);
                h.ParamByName("Id").SetAsInteger(desconto);
                h.ExecSQL();
                // Read straight after the insert, since the next step inserts again on this
                // connection and needs this header's Id.
                novoDesconto = int32_t(c->LastInsertId());
            });
            Passo(v1, "Problemas ao inserir DaROD.DescontoItem: ", [&] {
                platform::Query h(c);
                // The copied item belongs to the new ticket, its number zero-padded to ten digits
                // (456 becomes "0000000456"). DataCaixa is cleared rather than copied, so the copy
                // does not inherit the cash date of the old item.
                h.SetSQL("INSERT INTO DaRod.DescontoItem (Desconto_Id, Empresa, Modelo, Serie, Bilhete,   Tipo, "
                         "ValorDesconto, DataCaixa) SELECT :Desconto_Id, :Empresa, :Modelo, :Serie, LPAD(:Bilhete, 10, "
                         "'0'),   Tipo, ValorDesconto, NULL FROM DaRod.DescontoItem  WHERE Id = :Id ");
                h.ParamByName("Desconto_Id").SetAsInteger(novoDesconto);
                h.ParamByName("Empresa").SetAsString(I.Empresa_Codigo);
                h.ParamByName("Modelo").SetAsString(modeloNovoTrim);
                h.ParamByName("Serie").SetAsString(serieNovaTrim);
                h.ParamByName("Bilhete").SetAsString(std::to_string(I.Bilhete_Numero));
                h.ParamByName("Id").SetAsInteger(item);
                h.ExecSQL();
            });
        }
    }

    Passo(v1, "Problemas ao inserir nova passagem 50 complemento: ", [&] {
        platform::Query q(c);
        // An old ticket without a complement row makes the SELECT return nothing, so no row is
        // inserted and no error is raised. With several rows, the one with the lowest Id is
        // copied.
        q.SetSQL("INSERT INTO DaROD.MSGPA50Complemento (MSGPA50_Id, Viagem_Id, TarifaTipo, TarifaReal, "
                 "TarifaPromocional, DescontoValor, DescontoBeneficio, DescontoPercentagem, DescontoMsgPassagem, "
                 "ValorTotalPago, ICMSValor, ICMSPercentagem, OutrosTributosValor, OutrosTributosPercentagem, "
                 "BPe_Protocolo, EmbarqueRealizado, Pessoa_Id, IDAmigo, IntermediacaoValor, IntermediacaoPercentagem, "
                 "TaxaServicoValor, TaxaServicoPercentagem, PassageiroDataNascimento) SELECT :Nova, Viagem_Id, "
                 "TarifaTipo, TarifaReal, TarifaPromocional, DescontoValor, DescontoBeneficio, DescontoPercentagem, "
                 "DescontoMsgPassagem, ValorTotalPago, ICMSValor, ICMSPercentagem, OutrosTributosValor, "
                 "OutrosTributosPercentagem, BPe_Protocolo, EmbarqueRealizado, Pessoa_Id, IDAmigo, IntermediacaoValor, "
                 "IntermediacaoPercentagem, TaxaServicoValor, TaxaServicoPercentagem, PassageiroDataNascimento FROM "
                 "DaROD.MSGPA50Complemento WHERE MSGPA50_Id = :Antiga ORDER BY Id LIMIT 1");
        q.ParamByName("Nova").SetAsInteger(nova);
        q.ParamByName("Antiga").SetAsInteger(antiga);
        q.ExecSQL();
    });

    // Only now may the old ticket change status, since the new row copied SitBilh from it. The
    // first member leaves "E", V2 leaves "S".
    Passo(v1, "Problemas ao atualizar passagem principal para \"E\" ", [&] {
        platform::Query q(c);
        q.SetSQL("UPDATE DaROD.MSGPA50 SET SitBilh = :SitBilh WHERE Id = :Passagem_Id");
        q.ParamByName("SitBilh").SetAsString(v1 ? "E" : "S");
        q.ParamByName("Passagem_Id").SetAsInteger(antiga);
        q.ExecSQL();
    });
    {
        platform::Query q(c);
        // The old ticket is the principal and the new one the linked ticket. The check near the
        // top searches in that same direction and by the same type, so this row is what makes a
        // second exchange through the same member fail.
        q.SetSQL("INSERT INTO PassagemVinculo(Passagem_Id_Principal, Passagem_Id_Vinculada, Tipo) VALUES  "
                 "(:Id_Principal, :Id_Vinculada, :Tipo); ");
        q.ParamByName("Id_Principal").SetAsInteger(antiga);
        q.ParamByName("Id_Vinculada").SetAsInteger(nova);
        q.ParamByName("Tipo").SetAsInteger(v1 ? 10 : 3);
        q.ExecSQL();
    }
    if (V.V2) {
        // The link's Id must be taken before the next insert replaces the connection's last Id.
        // The sale's substitution row then refers to the link, with no exemption and zero in all
        // four amounts, as this path settles no money.
        const int32_t vinculo = int32_t(c->LastInsertId());
        platform::Query q(c);
        q.SetSQL("INSERT INTO VendaSubstituicao(Venda_Id, PassagemVinculo_Id, SubstituicaoIsencao_Id, ValorDiferenca, "
                 "ValorRestituirViaFatura, ValorRestituirViaAgencia, ValorRecebido) VALUES (:Venda_Id, "
                 ":PassagemVinculo_Id, NULL, 0, 0, 0, 0)");
        q.ParamByName("Venda_Id").SetAsInteger(P.Venda_Id);
        q.ParamByName("PassagemVinculo_Id").SetAsInteger(vinculo);
        q.ExecSQL();
    }

    // V2 stops here for a BP-e or when no form model was given: the ticket, its link and the
    // substitution row exist, but no sale item is written and the sale is not confirmed by this
    // call. The first member does not look at eBPe and always goes on.
    if (V.V2 && (V.eBPe || I.Modelo_Codigo.empty())) return nova;

    // The table name is joined into the SQL text, so it must remain a literal chosen in this
    // method, as in the two calls below.
    auto itemSimples = [&](const char* tabela) {
        platform::Query q(c);
        q.SetSQL(std::string("INSERT INTO ") + tabela + " (Venda_Id, MSGPA50_Id) VALUES (:Venda_Id, :Passagem_Id) ");
        q.ParamByName("Venda_Id").SetAsInteger(P.Venda_Id);
        q.ParamByName("Passagem_Id").SetAsInteger(nova);
        q.ExecSQL();
    };
    Passo(v1, "Problemas ao gerar venda item ", [&] {
        // The form model decides where the sale item goes: ECF to VendaItemECF, VOUCHER or BPE to
        // VendaItemBPe, and any other model is treated as a numbered form and goes to VendaItem.
        if (FormaECF(modeloNovo)) {
            // In network mode the item carries no printer counters. The return leaves only this
            // step's lambda, so the sale is still confirmed below.
            if (ECF.ModoEmRede) return itemSimples("VendaItemECF");
            platform::Query q(c);
            q.SetSQL("INSERT INTO VendaItemECF (Venda_Id, MSGPA50_Id, NumeroECF, CRZ, COO, CCF,  MFAdicional, GRG, GNF, "
                     "CBP, CRO, ECFItem_Id,  Totalizador) VALUES (:Venda_Id, :Passagem_Id, :NumeroECF, :CRZ, :COO, "
                     ":CCF,  :MFAdicional, :GRG, :GNF, :CBP, :CRO, :ECFItem_Id,  :Totalizador) ");
            q.ParamByName("Venda_Id").SetAsInteger(P.Venda_Id);
            q.ParamByName("Passagem_Id").SetAsInteger(nova);
            q.ParamByName("NumeroECF").SetAsString(ECF.NumeroFabricacaoECF);
            q.ParamByName("CRZ").SetAsString(ECF.CRZ);
            // COO, CCF, GRG and GNF are stored one ahead of the values received, while CRZ, CBP
            // and CRO are stored as they came. A received COO of "000123" is saved as "124".
            q.ParamByName("COO").SetAsString(Contador(ECF.COO));
            q.ParamByName("CCF").SetAsString(Contador(ECF.CCF));
            q.ParamByName("MFAdicional").SetAsString(ECF.MFDAdicional);
            q.ParamByName("GRG").SetAsString(Contador(ECF.GRG));
            q.ParamByName("GNF").SetAsString(Contador(ECF.GNF));
            q.ParamByName("CBP").SetAsString(ECF.CBP);
            q.ParamByName("CRO").SetAsString(ECF.CRO);
            // Resolved by the published members before Gravar runs, under the same condition as
            // this branch: an ECF model outside network mode.
            q.ParamByName("ECFItem_Id").SetAsInteger(P.ECFItem_Id);
            q.ParamByName("Totalizador").SetAsCurrency(platform::Currency::FromDouble(ECF.TotalizadorParcial));
            q.ExecSQL();
        } else if (voucher || platform::Trim(modeloNovo).substr(0, 3) == "BPE") {
            itemSimples("VendaItemBPe");
        } else {
            // The form is marked as used on this same connection, so a rollback of the exchange
            // releases it again.
            servicos_.Impressos.MarcarImpressoUtilizado(I.Empresa_Codigo, I.Modelo_Codigo, I.Serie_Codigo,
                                                        I.Bilhete_Numero, c, true);
            if (v1) servicos_.Vouchers.GravarVOUCHERInformatizadoECF(nova, P.Venda_Id);
            platform::Query q(c);
            // The individual product is found from the form's company, model, series and number.
            // When none matches, the scalar subquery yields NULL instead of dropping the row, so
            // the insert is still attempted with a NULL product.
            q.SetSQL("INSERT INTO VendaItem SET   VendaItem.MSGPA50_Id = :MSGPA50_Id,   VendaItem.Venda_Id = :Venda_Id,"
                     "   VendaItem.ProdutoIndividual_Id =     (SELECT ProdutoIndividual.Id        FROM "
                     "ProdutoIndividual        JOIN Produto ON Produto.Id = ProdutoIndividual.Produto_Id        JOIN "
                     "ProdutoImpresso ON ProdutoImpresso.Produto_Id = Produto.Id        JOIN ModeloImpresso ON "
                     "ModeloImpresso.Id = ProdutoImpresso.ModeloImpresso_Id        JOIN SerieImpresso ON "
                     "SerieImpresso.Id = ProdutoImpresso.SerieImpresso_Id        JOIN PessoaEmpresa ON "
                     "PessoaEmpresa.Pessoa_Id = Produto.Pessoa_Id_Empresa       WHERE PessoaEmpresa.Codigo = :Empresa  "
                     "       AND ModeloImpresso.Codigo = :Modelo         AND SerieImpresso.Codigo = :Serie         AND "
                     "ProdutoIndividual.Numero = :Bilhete LIMIT 1) ");
            q.ParamByName("MSGPA50_Id").SetAsInteger(nova);
            q.ParamByName("Venda_Id").SetAsInteger(P.Venda_Id);
            q.ParamByName("Empresa").SetAsString(I.Empresa_Codigo);
            q.ParamByName("Modelo").SetAsString(modeloNovoTrim);
            q.ParamByName("Serie").SetAsString(serieNovaTrim);
            q.ParamByName("Bilhete").SetAsInteger(I.Bilhete_Numero);
            q.ExecSQL();
        }
    });

    // The first member leaves a sale paid by payment link unconfirmed. V2 confirms without asking:
    // the test stops at its first operand, so the payment query does not even run.
    if (V.V2 || !consultaspagamento::VendaLinkDePagamento(P.Venda_Id)) {
        Passo(v1, "Problemas ao confirmar venda N° " + std::to_string(P.Venda_Id) + " Erro: ", [&] {
            platform::Query q(c);
            q.SetSQL("UPDATE Venda SET Confirmada = 1 WHERE Id = :Venda_Id");
            q.ParamByName("Venda_Id").SetAsInteger(P.Venda_Id);
            q.ExecSQL();
        });
    }
    return nova;
}

int32_t TServicoSubstituicaoVoucher::Substituir(const TPedidoSubstituicaoVoucher& P, const TImpressoPersistent& I,
                                                const TKaDadosECF& ECF, const TVersaoSubstituicaoVoucher& V) {
    // All six texts are needed: four identify the old ticket, and the agency and operator are
    // written on the new rows. An empty one is refused before the transaction starts. The sale's
    // Id is not tested here.
    for (const std::string* s : {&P.Empresa, &P.Serie, &P.Modelo, &P.Bilhete, &P.Agencia, &P.AgenteCodigoSAT})
        if (s->empty()) throw platform::Exception("Parâmetros inválido! tente novamente!");
    // Read once, outside the transaction, and only for the first member; V2 leaves toll and fare
    // as they are on the old ticket.
    const bool pedagioIntegrado = !V.V2 && ctx_.Parametros().AsBoolean("PedagioAdicionalIntegrado");
    try {
        // The isolation level matters. Gravar reads the agency before it waits for the ticket's
        // lock; under MySQL's repeatable read that first read would fix the snapshot, and the
        // plain SELECT on PassagemVinculo would then miss a link committed by another terminal
        // during the wait.
        return vendastransacao::EmTransacaoLeituraConfirmada(
            gravacao_, "Substituição por voucher",
            [&](platform::Connection&) { return Gravar(P, I, ECF, V, pedagioIntegrado); });
    } catch (const std::exception& e) {
        // Refusals raised inside Gravar, such as an unknown or already linked ticket, also pass
        // through here and receive this prefix.
        vendastransacao::RelancarComContexto(e, "Erro ao gravar a substituição de passagem ");
    }
}

void TServicoSubstituicaoVoucher::Publish(platform::rpc::MethodTable<TSMVendas>& table) {
    namespace rule = platform::rpc::rule;
    constexpr const char* kRegraSubstituicao =
        "made at the principal's agency by the principal's agent (both checked) into a sale of "
        "the principal's agency; the ticket replaced, locked, is refused once replaced before; it "
        "may be another agency's, an exchange at another agency recording both";
    auto t = table.Service<&TSMVendas::SubstituicaoVoucher>();
    // The names are listed in the order of the member's parameters, so a change to the signature
    // must be repeated in the list. The same holds for V2, which has one more at the end.
    t.Publish("ConfirmarSubstituicaoDePassagemVoucher", &TServicoSubstituicaoVoucher::ConfirmarSubstituicaoDePassagemVoucher,
              {"pEmpresa", "pSerie", "pModelo", "pBilhete", "pAgencia", "pAgenteCodigoSAT", "AImpresso", "pVenda_Id",
               "eBPe", "ADadosECF", "iPassagem_Nova_Id"})
        .Writes(rule::Owner, kRegraSubstituicao);
    t.Publish("ConfirmarSubstituicaoDePassagemVoucher_V2", &TServicoSubstituicaoVoucher::ConfirmarSubstituicaoDePassagemVoucher_V2,
              {"pEmpresa", "pSerie", "pModelo", "pBilhete", "pAgencia", "pAgenteCodigoSAT", "AImpresso", "pVenda_Id",
               "eBPe", "ADadosECF", "iPassagem_Nova_Id", "ADadosNFSe"})
        .Writes(rule::Owner, kRegraSubstituicao);
}

// Returned by value with the module's services placed in the order its service struct declares
// them. The ECF look-up is a callback, so the printing service is reached only when an ECF form
// needs it; it captures this module, which must therefore outlive the returned object.
TServicoSubstituicaoVoucher TSMVendas::SubstituicaoVoucher() {
    return TServicoSubstituicaoVoucher(
        ContextoDe(*this), *ContextoDe(*this).ConexaoMysqlGravacao(),
        {ApoioGravacao(), Passagem(), Impressos(), Vouchers(),
         [this](const std::string& Serial, const std::string& Agencia) { return Impressao().ECFItemId(Serial, Agencia); }});
}

namespace {

// Shared body of both published members, which differ only in the V2 flag. The three checks throw,
// so Substituir is not reached when agency, agent or sale is not the principal's. The agency of
// the old ticket is not compared, because a ticket sold elsewhere may be exchanged here.
bool SubstituirVoucher(platform::Connection& c, TServicoSubstituicaoVoucher& Servico, int32_t ECFItem_Id, const std::string& pEmpresa,
                       const std::string& pSerie, const std::string& pModelo, const std::string& pBilhete,
                       const std::string& pAgencia, const std::string& pAgenteCodigoSAT,
                       const TImpressoPersistent& AImpresso, int32_t pVenda_Id, bool eBPe, const TKaDadosECF& ADadosECF, int32_t& iPassagem_Nova_Id, bool V2) {
    // The substitution is made at the principal's agency, by the principal's agent, into a
    // sale of that agency.
    VerificarPrincipalSeccionamentoCodigo(pAgencia);
    VerificarPrincipalCodigoSAT(pAgenteCodigoSAT);
    VerificarVendaDoPrincipal(c, pVenda_Id);
    TPedidoSubstituicaoVoucher p;
    p.Empresa = pEmpresa;
    p.Serie = pSerie;
    p.Modelo = pModelo;
    p.Bilhete = pBilhete;
    p.Agencia = pAgencia;
    p.AgenteCodigoSAT = pAgenteCodigoSAT;
    p.Venda_Id = pVenda_Id;
    p.ECFItem_Id = ECFItem_Id;
    TVersaoSubstituicaoVoucher v;
    v.V2 = V2;
    v.eBPe = eBPe;
    // Assigned only on success; every failure leaves as an exception, so the result is never false
    // and the caller's Id keeps its earlier value.
    iPassagem_Nova_Id = Servico.Substituir(p, AImpresso, ADadosECF, v);
    return true;
}

}  // namespace

bool TServicoSubstituicaoVoucher::ConfirmarSubstituicaoDePassagemVoucher(
    const std::string& pEmpresa, const std::string& pSerie, const std::string& pModelo, const std::string& pBilhete,
    const std::string& pAgencia, const std::string& pAgenteCodigoSAT, const TImpressoPersistent& AImpresso,
    int32_t pVenda_Id, bool eBPe, const TKaDadosECF& ADadosECF, int32_t& iPassagem_Nova_Id) {
    // The printer's item is looked up only when Gravar will store it. For other models, and for
    // ECF in network mode, 0 is passed and not read.
    const int32_t ecf = FormaECF(AImpresso.Modelo_Codigo) && !ADadosECF.ModoEmRede
                            ? servicos_.ECFItemId(ADadosECF.NumeroFabricacaoECF, pAgencia)
                            : 0;
    return SubstituirVoucher(gravacao_, *this, ecf, pEmpresa, pSerie, pModelo, pBilhete, pAgencia, pAgenteCodigoSAT, AImpresso,
                             pVenda_Id, eBPe, ADadosECF, iPassagem_Nova_Id, false);
}

bool TServicoSubstituicaoVoucher::ConfirmarSubstituicaoDePassagemVoucher_V2(
    const std::string& pEmpresa, const std::string& pSerie, const std::string& pModelo, const std::string& pBilhete,
    const std::string& pAgencia, const std::string& pAgenteCodigoSAT, const TImpressoPersistent& AImpresso,
    int32_t pVenda_Id, bool eBPe, const TKaDadosECF& ADadosECF, int32_t& iPassagem_Nova_Id, const TNFSeDados&) {
    const int32_t ecf = FormaECF(AImpresso.Modelo_Codigo) && !ADadosECF.ModoEmRede
                            ? servicos_.ECFItemId(ADadosECF.NumeroFabricacaoECF, pAgencia)
                            : 0;
    // The final true selects the V2 behaviour: a type-3 link, status "S" on the old ticket and a
    // VendaSubstituicao row.
    return SubstituirVoucher(gravacao_, *this, ecf, pEmpresa, pSerie, pModelo, pBilhete, pAgencia, pAgenteCodigoSAT, AImpresso,
                             pVenda_Id, eBPe, ADadosECF, iPassagem_Nova_Id, true);
}
