// uSMAlp, requisition vouchers: a company-contract itinerary served by one ticket per
// seat, written straight into the sale under way with the requisition's passengers, on
// consecutive numbers after the form the terminal chose. One transaction under the ALP's
// and the itinerary's row locks: the seats of an itinerary are issued once, each voucher
// linked to its itinerary as it is written.
#include <string>
#include <vector>

#include "alp/uAlpComum.h"
#include "alp/uSMAlp.h"
#include "base/KaNumbers.h"
#include "base/uTipo_Tarifa.h"
#include "host/uContextoChamada.h"
#include "host/uDadosReferencia.h"
#include "host/uDonoVenda.h"
#include "host/uParametro.h"
#include "host/uPrincipal.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/EscritasVistas.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Module.h"
#include "pricing/uEventoUF.h"
#include "pricing/uPrecificacaoPipeline.h"
#include "sales/recording/uConsultasVenda.h"
#include "sales/recording/uServicoItens.h"
#include "schedules/KaGuardaPoltrona.h"
#include "stock/uSMImpressos.h"

using platform::Currency;
using platform::TDateTime;

namespace {

// Pads on the left after trimming and never cuts: "12" with n = 5 gives "00012", "1234567" with n
// = 5 comes back whole, and a blank string gives "00000".
std::string Zeros(const std::string& s, size_t n) {
    const std::string t = platform::Trim(s);
    return t.size() >= n ? t : std::string(n - t.size(), '0') + t;
}

// Locks the itinerary's row and refuses it when some of its seats already have a valid
// ticket (a cancelled or refunded one frees its seat). The count reads what other sessions
// committed, so a second terminal that waited here sees the first one's vouchers.
void VerificarItinerarioNaoEmitido(platform::Connection& c, int32_t AlpPassagem_Id) {
    // Reports the State rule as checked, the same rule PublishVoucher declares for the published
    // method.
    platform::escritas::Verificado(platform::rpc::rule::State);
    platform::Query trava(&c);
    // The row stays locked until the transaction ends, so two calls for the same itinerary pass
    // here one after the other. Quantidade is read only for the refusal message.
    trava.SetSQL("SELECT IFNULL(Quantidade, 0) FROM AlpPassagem WHERE Id = :Id FOR UPDATE");
    trava.ParamByName("Id").SetAsInteger(AlpPassagem_Id);
    trava.Open();
    // With no row there is nothing to lock or count. The caller's own query on the itinerary then
    // finds no row either and issues nothing.
    if (trava.Eof()) return;
    const int quantidade = trava.Fields(0).AsInteger();
    platform::Query q(&c);
    // The locking read matters: in MySQL it returns the latest committed rows, where a plain
    // SELECT may answer from an older snapshot and miss vouchers written while this call waited.
    q.SetSQL("SELECT COUNT(*) FROM AlpPassagemEmitida E JOIN DaRod.MSGPA50 M ON M.Id = E.MSGPA50_Id "
             "WHERE E.ALPPassagem_Id = :Id AND M.SitBilh = 'N' LOCK IN SHARE MODE");
    q.ParamByName("Id").SetAsInteger(AlpPassagem_Id);
    q.Open();
    const int emitidas = q.Fields(0).AsInteger();
    // One valid ticket is enough to refuse the whole itinerary; the remaining seats are not issued
    // on their own. With 1 valid ticket out of 3 seats the message ends in "1 de 3".
    if (emitidas > 0)
        throw platform::Exception("As passagens deste itinerário da ALP já foram emitidas: " +
                                  std::to_string(emitidas) + " de " + std::to_string(quantidade) + ".");
}

// One passenger row of the requisition. A default-built one also stands for a seat with no
// passenger listed: empty name and document, no birth date.
struct TPassageiroRequisitada {
    std::string Nome, NumDoc;
    // Keeps a null birth date apart from a stored one, so that the complement gets NULL and not a
    // zero date.
    bool TemNascimento = false;
    TDateTime Nascimento;
};

}  // namespace

void TSMAlp::PublishVoucher(platform::rpc::MethodTable<TSMAlp>& t) {
    namespace rule = platform::rpc::rule;
    // The argument names are listed in the order of the method's parameters; a change to the
    // signature has to be made here too.
    t.Publish("GerarVoucherRequisitada", &TSMAlp::GerarVoucherRequisitada,
              {"AlpPassagem_Id", "Venda_Id", "Seccionamento_Codigo", "Funcionario_CodigoSAT", "Terminal_Nome",
               "pImpresso", "TipoVoucherConfigurado"})
        .Writes(rule::Owner | rule::State,
                "the agency and employee named must be the principal's, the sale written the principal's "
                "agency's, and the ALP must be one the principal's agency may serve (its destination or "
                "issuing agency, any agency for a web ALP; none recorded: refused); an itinerary already "
                "issued is refused, under the ALP's lock");
}

// Issues every seat of the itinerary in one pass. After the checks and locks it reads itinerary
// and passengers once, then for each seat writes the ticket, its link, the sale item and the fare
// complement, in that order, because each later row needs the ticket's id or number.
// Bilhete_Numero is the number just before the first one used.
void TSMAlp::GerarVoucherRequisitada(int32_t AlpPassagem_Id, int32_t Venda_Id, const std::string& Seccionamento_Codigo,
                                     const std::string& Funcionario_CodigoSAT, const std::string& Terminal_Nome,
                                     const TImpressoPersistent& pImpresso, bool /*TipoVoucherConfigurado*/) {
    // The tickets are issued at the attending agency, by its employee, into its sale.
    VerificarPrincipalSeccionamentoCodigo(Seccionamento_Codigo);
    VerificarPrincipalCodigoSAT(Funcionario_CodigoSAT);
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    // This check and the two before it run outside the try, so their refusals reach the caller as
    // they are, without the "Erro ao emitir voucher" prefix added at the end.
    VerificarVendaDoPrincipal(c, Venda_Id);
    const std::string modelo = platform::Trim(pImpresso.Modelo_Codigo);
    // These models skip the agent's stock check and are recorded in the sale by ticket id; no
    // printed form is marked as used for them.
    const bool virtual_ = pImpresso.Modelo_Codigo.rfind("BPE", 0) == 0 || pImpresso.Modelo_Codigo == "VOUCHER";
    // Decides whose company code goes into the ticket's Codigo column, further down.
    const bool voucher = platform::SameText(modelo, "VOUCHER");
    try {
        // Itinerary, passengers and seller are read inside this function, after the row locks, so
        // a call that had to wait works with what it finds once the wait is over.
        RodadasLeituraConfirmada(c, "voucher de ALP requisitada", [&](platform::Connection& cx) {
            const int32_t alpId = alp::AlpDoItinerario(cx, AlpPassagem_Id);
            if (alpId > 0) {
                // The ALP is locked before the itinerary's row. Code that needs both should keep
                // this order, since two sessions locking them in opposite orders can deadlock.
                alp::TravarAlp(cx, alpId);
                alp::VerificarAtendimentoDoPrincipal(cx, alpId);
            }
            // Must run once, ahead of the loop: the links written below count as issued seats, so
            // a check repeated per seat would refuse the second seat because of the first.
            VerificarItinerarioNaoEmitido(cx, AlpPassagem_Id);
            // The joins are LEFT so that an itinerary without trip, line or boarding record still
            // yields its row, with nulls in those columns. If there are several AlpPassagemRecurso
            // rows, the one with the lowest Id gives the boarding stops.
            platform::Query it(&cx);
            // Without boarding stops of its own the itinerary boards at its origin and
            // alights at its destination.
            it.SetSQL("SELECT O.Codigo AS Origem, D.Codigo AS Destino, IFNULL(E.Codigo, O.Codigo) AS Embarque, "
                      "IFNULL(S.Codigo, D.Codigo) AS Desembarque, "
                      "L.Codigo AS Linha, TV.CategoriaSAT AS Categoria, V.DataSaida, V.HoraSaida, V.Id AS Viagem_Id, "
                      "IF(H.Sentido = 'Ida', 1, 2) AS Sentido, IFNULL(P.Tarifa, 0) - IFNULL((SELECT Ds.Valor FROM "
                      "AlpPassagemDesconto Ds WHERE Ds.ALPPassagem_Id = P.Id ORDER BY Ds.Id LIMIT 1), 0) AS Tarifa, "
                      "IFNULL(P.Seguro, 0) AS Seguro, IFNULL(P.TaxaEmbarque, 0) AS TaxaEmbarque, IFNULL((SELECT "
                      "SUM(A.Valor) FROM AlpPassagemAdicional A WHERE A.ALPPassagem_Id = P.Id AND "
                      "A.TipoAdicionalTarifa_Id IN (4, 5, 7)), 0) AS Pedagio, IFNULL((SELECT SUM(A.Valor) FROM "
                      "AlpPassagemAdicional A WHERE A.ALPPassagem_Id = P.Id AND A.TipoAdicionalTarifa_Id = 3), 0) AS "
                      "Balsa, IFNULL(P.Quantidade, 0) AS Quantidade, P.ALP_Id FROM AlpPassagem P "
                      "LEFT JOIN Seccionamento O ON O.Id = P.Seccionamento_Id_Origem "
                      "LEFT JOIN Seccionamento D ON D.Id = P.Seccionamento_Id_Destino "
                      "LEFT JOIN AlpPassagemRecurso R ON R.AlpPassagem_Id = P.Id "
                      "LEFT JOIN Seccionamento E ON E.Id = R.Seccionamento_Id_Embarque "
                      "LEFT JOIN Seccionamento S ON S.Id = R.Seccionamento_Id_Desembarque "
                      "LEFT JOIN Viagem V ON V.Id = P.Viagem_Id LEFT JOIN Horario H ON H.Id = V.Horario_Id "
                      "LEFT JOIN Linha L ON L.Id = H.Linha_Id LEFT JOIN TipoVeiculo TV ON TV.Id = V.TipoVeiculo_Id "
                      "WHERE P.Id = :Id ORDER BY R.Id LIMIT 1");
            it.ParamByName("Id").SetAsInteger(AlpPassagem_Id);
            it.Open();
            // An itinerary that does not exist ends the work here with nothing written and no
            // error raised.
            if (it.Eof()) return;
            // Turns the nulls left by the outer joins into empty strings. It reads the current row
            // of the query, so it is only usable while that row is open.
            auto texto = [&](const char* n) { return it.FieldByName(n).IsNull() ? std::string() : it.FieldByName(n).AsString(); };
            const std::string origem = texto("Origem"), destino = texto("Destino"), embarque = texto("Embarque"),
                              desembarque = texto("Desembarque"), linha = texto("Linha"), categoria = texto("Categoria");
            // A missing departure is held as a default TDateTime; the ticket insert below tests
            // for Value == 0 and writes NULL.
            const TDateTime saida = it.FieldByName("DataSaida").IsNull() ? TDateTime() : it.FieldByName("DataSaida").AsDateTime();
            const TDateTime hora = it.FieldByName("HoraSaida").IsNull() ? TDateTime() : it.FieldByName("HoraSaida").AsDateTime();
            const int32_t viagem = it.FieldByName("Viagem_Id").IsNull() ? 0 : it.FieldByName("Viagem_Id").AsInteger();
            // Needs no null test, as the SQL yields 1 or 2 in every case. Without a trip the
            // comparison with 'Ida' is not true, which gives 2.
            const std::string sentido = it.FieldByName("Sentido").AsString();
            // Amounts are per seat and go unchanged into each ticket, not divided by the quantity.
            // Tarifa has only the first discount taken off: a fare of 100.00 with discounts of
            // 10.00 and 5.00, in Id order, gives 90.00.
            const Currency tarifa = it.FieldByName("Tarifa").AsCurrency(), seguro = it.FieldByName("Seguro").AsCurrency(),
                           taxa = it.FieldByName("TaxaEmbarque").AsCurrency(), pedagio = it.FieldByName("Pedagio").AsCurrency(),
                           balsa = it.FieldByName("Balsa").AsCurrency();
            // A null quantity was read as 0, in which case the loop below does not run and no
            // ticket is written.
            const int quantidade = it.FieldByName("Quantidade").AsInteger();
            const int32_t alpDoItinerario = it.FieldByName("ALP_Id").AsInteger();

            std::vector<TPassageiroRequisitada> passageiros;
            {
                platform::Query p(&cx);
                // The order by Id decides who gets which seat: the first passenger goes with the
                // first ticket number, the second with the next.
                p.SetSQL("SELECT Nome, NumDoc, DataNascimento FROM AlpRequisitadaPassageiro WHERE AlpPassagem_Id = :Id "
                         "ORDER BY Id");
                p.ParamByName("Id").SetAsInteger(AlpPassagem_Id);
                p.Open();
                for (; !p.Eof(); p.Next()) {
                    TPassageiroRequisitada x;
                    x.Nome = p.Fields(0).IsNull() ? "" : p.Fields(0).AsString();
                    x.NumDoc = p.Fields(1).IsNull() ? "" : p.Fields(1).AsString();
                    x.TemNascimento = !p.Fields(2).IsNull();
                    if (x.TemNascimento) x.Nascimento = p.Fields(2).AsDateTime();
                    passageiros.push_back(x);
                }
            }

            // Built on the same connection as the ticket inserts, so that the sale items belong to
            // the same transaction.
            TServicoItens itens(cx);
            TEventoUF ufs(*ContextoDe(*this).ConexaoMysqlGravacao(), *ContextoDe(*this).ConexaoMysqlLeitura());
            TPrecificacaoPipeline precificacao(*ContextoDe(*this).ConexaoMysqlGravacao(), *ContextoDe(*this).ConexaoMysqlLeitura());
            // Makes the contract company and the seller be looked up on the first seat only; the
            // later seats reuse the values.
            bool lidos = false;
            std::string empresaContrato, agenciaVenda, vendedor;
            const std::string tipLin = TConsultasVenda().CalcTipLin(origem, destino);
            // Counting starts at 1 because k is added to Bilhete_Numero. With Bilhete_Numero = 500
            // and three seats the tickets are 501, 502 and 503. A failure on any seat leaves by
            // exception, which abandons the whole call and not just that seat.
            for (int k = 1; k <= quantidade; ++k) {
                // Printed forms, ECF models included, need the agent to hold stock of the form's
                // company at this terminal. The question is asked again for each seat, since each
                // seat uses up a form.
                if (!virtual_) {
                    auto impresso = platform::rpc::ServerModule::Create<TSMImpressos>(Context());
                    const auto formas = impresso->VerificarImpressoAgente(Seccionamento_Codigo, Funcionario_CodigoSAT,
                                                                          Terminal_Nome, pImpresso.Empresa_Codigo)
                                            .AsPacket();
                    bool normal = false;
                    // Stops at the first "Normal" row. A null packet, an empty one or one with
                    // null subtypes leaves normal false, and the sale is refused.
                    for (size_t i = 0; formas && i < formas->RowCount() && !normal; ++i) {
                        const platform::Variant& st = formas->Value(i, "Subtipo");
                        normal = !st.IsNull() && st.AsString() == "Normal";
                    }
                    if (!normal) throw platform::Exception("Remessa de passagem não encontrada para o agente");
                }
                const int32_t numero = pImpresso.Bilhete_Numero + k;
                // The table keeps the number as ten digits, so 501 becomes "0000000501". The plain
                // integer is still needed below, for marking the form and for pricing.
                const std::string bilhete = Zeros(std::to_string(numero), 10);
                if (!lidos) {
                    lidos = true;
                    if (alpDoItinerario > 0) {
                        platform::Query e(&cx);
                        // Searches all itineraries of the ALP, not just this one, and takes the
                        // company of the contract behind the earliest requisition link.
                        e.SetSQL("SELECT PE.Codigo FROM AlpRequisicao AR JOIN Requisicao Rq ON Rq.Id = AR.Requisicao_Id "
                                 "JOIN Contrato Ct ON Ct.Id = Rq.Contrato_Id JOIN PessoaEmpresa PE ON PE.Pessoa_Id = "
                                 "Ct.Pessoa_Id_Empresa JOIN AlpPassagem P ON P.Id = AR.AlpPassagem_Id WHERE P.ALP_Id = "
                                 ":Alp ORDER BY AR.Id LIMIT 1");
                        e.ParamByName("Alp").SetAsInteger(alpDoItinerario);
                        e.Open();
                        // Stays empty when no contract company is found; a voucher then falls back
                        // on the company derived from the sale's agency.
                        if (!e.Eof() && !e.Fields(0).IsNull()) empresaContrato = e.Fields(0).AsString();
                    }
                    platform::Query v(&cx);
                    // Seller and agency come from the sale itself, not from the call's arguments.
                    // The seller becomes the ticket's Operador; the agency serves only to find the
                    // voucher's company.
                    v.SetSQL("SELECT S.Codigo, F.CodigoSAT FROM Venda V LEFT JOIN Seccionamento S ON S.Id = "
                             "V.Seccionamento_Id LEFT JOIN PessoaFuncionario F ON F.Pessoa_Id = V.Pessoa_Id_Vendedor "
                             "WHERE V.Id = :Id");
                    v.ParamByName("Id").SetAsInteger(Venda_Id);
                    v.Open();
                    if (!v.Eof()) {
                        agenciaVenda = v.Fields(0).IsNull() ? "" : v.Fields(0).AsString();
                        vendedor = v.Fields(1).IsNull() ? "" : v.Fields(1).AsString();
                    }
                }
                // Empresa is always the form's company, while Codigo may differ for a voucher.
                // With form company "12" and contract company "7", Empresa is "00012" and Codigo
                // "00007"; for other models both are "00012".
                std::string codigo = Zeros(pImpresso.Empresa_Codigo, 5);
                if (voucher)
                    codigo = !empresaContrato.empty() ? Zeros(empresaContrato, 5)
                                                      : dadosreferencia::Empresa_CodigoVoucher(
                                                            *ContextoDe(*this).ConexaoMysqlGravacao(), agenciaVenda);
                // A number carries one valid ticket.
                platform::Query livre(&cx);
                // The padding of model and series has to match the insert below, or an existing
                // ticket would not be found. Only SitBilh 'N' blocks the number, so one whose
                // ticket is no longer valid can be used again.
                livre.SetSQL("SELECT Id FROM DaROD.MSGPA50 WHERE Empresa = :Empresa AND Modelo = LPAD(:Modelo, 10, ' ') "
                             "AND Serie = LPAD(:Serie, 5, ' ') AND Bilhete = :Bilhete AND SitBilh = 'N' LIMIT 1");
                livre.ParamByName("Empresa").SetAsString(Zeros(pImpresso.Empresa_Codigo, 5));
                livre.ParamByName("Modelo").SetAsString(modelo);
                livre.ParamByName("Serie").SetAsString(platform::Trim(pImpresso.Serie_Codigo));
                livre.ParamByName("Bilhete").SetAsString(bilhete);
                livre.Open();
                if (!livre.Eof())
                    throw platform::Exception("O bilhete " + modelo + " " + platform::Trim(pImpresso.Serie_Codigo) +
                                              " " + bilhete + " já pertence à passagem " + livre.Fields(0).AsString() +
                                              ".");
                // k counts from 1 and the vector from 0. With three seats and two passengers the
                // third ticket gets a blank name and document; passengers beyond the quantity are
                // not used.
                const TPassageiroRequisitada passageiro =
                    size_t(k) <= passageiros.size() ? passageiros[k - 1] : TPassageiroRequisitada();
                platform::Query i(&cx);
                // SitBilh 'N' is the value that both the number check above and the itinerary
                // check count as a valid ticket, so the three statements must agree on it. The one
                // :Agencia parameter fills CodAgExt, Agencia and CodOAg.
                i.SetSQL("INSERT INTO DaROD.MSGPA50 (Empresa, Codigo, Modelo, Serie, Bilhete, Venda, Saida, HorInic, "
                         "CodLin, Sentido, Categ, CodOrig, CodDes, CodEmb, Desemb, Tarifa, Seguro, TaxaEmb, Balsa, "
                         "Pedagio, ExcBag, CodAgExt, Agencia, CodOAg, TipoBilh, SitBilh, TipLin, NomePass, NumDoc, "
                         "OrgExp, Class, TipoSI, OpDigit, DataDigit, Hora, TipVenda, Operador, MotViag) VALUES "
                         "(:Empresa, :Codigo, LPAD(:Modelo, 10, ' '), LPAD(:Serie, 5, ' '), :Bilhete, :Venda, :Saida, "
                         ":HorInic, :CodLin, :Sentido, :Categ, :CodOrig, :CodDes, :CodEmb, :Desemb, :Tarifa, :Seguro, "
                         ":TaxaEmb, :Balsa, :Pedagio, 0, :Agencia, :Agencia, :Agencia, '02', 'N', :TipLin, :NomePass, "
                         ":NumDoc, 'RG', '02', '00', '', CURRENT_DATE, CURRENT_TIME, '1', :Operador, 6)");
                i.ParamByName("Empresa").SetAsString(Zeros(pImpresso.Empresa_Codigo, 5));
                i.ParamByName("Codigo").SetAsString(codigo);
                i.ParamByName("Modelo").SetAsString(modelo);
                i.ParamByName("Serie").SetAsString(platform::Trim(pImpresso.Serie_Codigo));
                i.ParamByName("Bilhete").SetAsString(bilhete);
                // In this table Venda holds the date of sale, not the sale's id; the ticket is
                // tied to Venda_Id by the sale item.
                i.ParamByName("Venda").SetAsDate(platform::Now());
                if (saida.Value == 0) i.ParamByName("Saida").Clear(platform::FieldType::Date);
                else i.ParamByName("Saida").SetAsDate(saida);
                // A zero time is also midnight, so it is written as NULL only when the date is
                // missing too. A departure at 00:00 on a known date keeps its time.
                if (hora.Value == 0 && saida.Value == 0) i.ParamByName("HorInic").Clear(platform::FieldType::Time);
                else i.ParamByName("HorInic").SetAsTime(hora);
                i.ParamByName("CodLin").SetAsString(linha);
                i.ParamByName("Sentido").SetAsString(sentido);
                i.ParamByName("Categ").SetAsString(categoria);
                i.ParamByName("CodOrig").SetAsString(origem);
                i.ParamByName("CodDes").SetAsString(destino);
                i.ParamByName("CodEmb").SetAsString(embarque);
                i.ParamByName("Desemb").SetAsString(desembarque);
                i.ParamByName("Tarifa").SetAsCurrency(tarifa);
                i.ParamByName("Seguro").SetAsCurrency(seguro);
                i.ParamByName("TaxaEmb").SetAsCurrency(taxa);
                i.ParamByName("Balsa").SetAsCurrency(balsa);
                i.ParamByName("Pedagio").SetAsCurrency(pedagio);
                i.ParamByName("Agencia").SetAsString(Seccionamento_Codigo);
                i.ParamByName("TipLin").SetAsString(tipLin);
                i.ParamByName("NomePass").SetAsString(passageiro.Nome);
                i.ParamByName("NumDoc").SetAsString(passageiro.NumDoc);
                i.ParamByName("Operador").SetAsString(vendedor);
                i.ExecSQL();
                // Has to be read right after the ticket's insert: once the link row below is
                // inserted, the last id may no longer be the ticket's.
                const int32_t passagem = ContextoDe(*this).GetLastInsertId(&cx);
                // The link counts the seat as issued: for the pending checks, the ALP's
                // refund and a second call here. The sale's confirmation finds it in place.
                platform::Query emitida(&cx);
                emitida.SetSQL("INSERT INTO AlpPassagemEmitida (ALPPassagem_Id, MSGPA50_Id) VALUES (:Itinerario, :Passagem)");
                emitida.ParamByName("Itinerario").SetAsInteger(AlpPassagem_Id);
                emitida.ParamByName("Passagem").SetAsInteger(passagem);
                emitida.ExecSQL();

                // Each kind of form enters the sale its own way: ECF models, matched on their
                // first three letters in any case, by form number; vouchers and virtual models by
                // the ticket's id; other printed forms by number, with the form then marked as
                // used.
                if (platform::SameText(modelo.substr(0, 3), "ECF")) {
                    itens.GravarVendaItemECF(Venda_Id, pImpresso.Empresa_Codigo, modelo, pImpresso.Serie_Codigo,
                                             bilhete, 0);
                } else if (voucher || virtual_) {
                    itens.BPe_GravarVendaItem(Venda_Id, passagem, &cx);
                } else {
                    itens.GravarVendaItem(Venda_Id, pImpresso.Empresa_Codigo, modelo, pImpresso.Serie_Codigo, bilhete);
                    // Claimed: a form another terminal used meanwhile fails the call.
                    TSMImpressos::MarcarImpressoUtilizado(cx, pImpresso.Empresa_Codigo, modelo, pImpresso.Serie_Codigo,
                                                          numero, true);
                }

                platform::Query tem(&cx);
                // If the ticket already has its complement row, it is left alone and not priced
                // again.
                tem.SetSQL("SELECT 1 FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id = :Id LIMIT 1");
                tem.ParamByName("Id").SetAsInteger(passagem);
                tem.Open();
                // Goes straight to the next seat, so a step added after this point would be
                // skipped for such tickets. Work that every seat needs belongs above.
                if (!tem.Eof()) continue;
                // This pricing feeds only the complement row. The ticket's own amounts were
                // already written from the itinerary and are not changed by the result.
                TTarifaV1 t;
                t.Linha_Codigo = linha;
                t.DataViagem = saida;
                t.DataVenda = t.DataOperacao = platform::Now();
                t.DataSaida = saida;
                t.HoraSaida = hora;
                t.Categoria_Codigo = categoria;
                t.Origem_Codigo = origem;
                t.Destino_Codigo = destino;
                t.Embarque_Codigo = embarque;
                t.Desembarque_Codigo = desembarque;
                t.Horario_Sentido = sentido;
                t.Agencia_Codigo = Seccionamento_Codigo;
                t.TipoAproveitamento = "mlAprovMedio";
                t.DescontoAutorizado.Empresa_Codigo = pImpresso.Empresa_Codigo;
                t.DescontoAutorizado.Modelo_Codigo = modelo;
                t.DescontoAutorizado.Serie_Codigo = platform::Trim(pImpresso.Serie_Codigo);
                // Here the number goes without leading zeros, "501" and not "0000000501" as in the
                // ticket.
                t.DescontoAutorizado.Bilhete_Codigo = std::to_string(numero);
                t.BuscarLinhaEstadual = true;
                t.eMostrarMsgErro = true;
                t.eCalcularBeneficios = true;
                t.eMemoriaDeCalculo = true;
                alp::SessaoDaPrecificacao(t.Sessao);
                // A pricing failure throws, so the seats already written in this call are not kept
                // without their complement.
                if (!precificacao.BuscarTarifaDescontoV1(t, false))
                    throw platform::Exception("Erro ao consultar tarifa desconto: " + t.MsgErro);
                const Currency gravar = t.TarifaCalculada.TarifaGravar;
                const double icms = ufs.ICMSUFEquivalencia_Seccionamento(origem, destino);
                // A copy is handed to the base calculation so that gravar keeps the priced fare,
                // which is still needed for TarifaPromocional and for the other taxes.
                Currency reduzida = gravar;
                const Currency baseIcms = ufs.ValorReducaoBaseDeCalculoUF(origem, destino, reduzida);
                const double outros = ContextoDe(*this).Parametros().AsFloat("OutrosTributos");
                platform::Query cp(&cx);
                cp.SetSQL("INSERT INTO DaROD.MSGPA50Complemento (MSGPA50_Id, Viagem_Id, TarifaTipo, TarifaReal, "
                          "TarifaPromocional, DescontoValor, DescontoPercentagem, DescontoMsgPassagem, ValorTotalPago, "
                          "ICMSPercentagem, ICMSValor, OutrosTributosPercentagem, OutrosTributosValor, "
                          "PassageiroDataNascimento) VALUES (:Id, :Viagem, 'Líquida', :TarifaReal, :TarifaPromocional, "
                          ":DescontoValor, :DescontoPercentagem, NULLIF(:Msg, ''), :Total, :ICMSPercentagem, :ICMSValor, "
                          ":OutrosPercentagem, :OutrosValor, :Nascimento)");
                cp.ParamByName("Id").SetAsInteger(passagem);
                // An itinerary without a trip was read as 0; the column gets NULL instead of an id
                // that matches no trip.
                if (viagem == 0) cp.ParamByName("Viagem").Clear(platform::FieldType::Integer);
                else cp.ParamByName("Viagem").SetAsInteger(viagem);
                cp.ParamByName("TarifaReal").SetAsCurrency(t.TarifaCalculada.TarifaReal);
                cp.ParamByName("TarifaPromocional").SetAsCurrency(gravar);
                cp.ParamByName("DescontoValor").SetAsCurrency(t.TarifaCalculada.DescontoValor);
                cp.ParamByName("DescontoPercentagem").SetAsCurrency(t.TarifaCalculada.DescontoPercentual);
                cp.ParamByName("Msg").SetAsString(t.TarifaCalculada.DescontoMsgPassagem);
                // The total is summed from the itinerary's amounts, not from the priced fare:
                // 90.00 fare, 5.00 boarding tax, 8.00 toll, 0.00 ferry and 2.00 insurance give
                // 105.00.
                cp.ParamByName("Total").SetAsCurrency(tarifa + taxa + pedagio + balsa + seguro);
                cp.ParamByName("ICMSPercentagem").SetAsFloat(icms);
                // The percentage applies to the base returned for the two places, not to the full
                // fare: a base of 80.00 at 12 percent gives 9.60, rounded to two decimals.
                cp.ParamByName("ICMSValor").SetAsFloat(double(RoundDecimals((long double)baseIcms.ToDouble() * icms / 100, 2)));
                cp.ParamByName("OutrosPercentagem").SetAsFloat(outros);
                // Unlike ICMS, this is taken on the full priced fare: 100.00 at 3 percent gives
                // 3.00.
                cp.ParamByName("OutrosValor").SetAsFloat(double(RoundDecimals((long double)gravar.ToDouble() * outros / 100, 2)));
                // A null or zero birth date, including that of a seat with no passenger, is stored
                // as NULL.
                if (passageiro.TemNascimento && passageiro.Nascimento.Value != 0)
                    cp.ParamByName("Nascimento").SetAsDate(passageiro.Nascimento);
                else
                    cp.ParamByName("Nascimento").Clear(platform::FieldType::Date);
                cp.ExecSQL();
            }
        });
    } catch (const std::exception& e) {
        // A lock conflict is passed on untouched so that callers can still recognise it as one,
        // for instance to try again.
        if (platform::IsLockConflict(e)) throw;
        // Any other error, the refusals thrown inside the round included, reaches the user with
        // this prefix and its own message on the next line.
        throw platform::Exception("Erro ao emitir voucher no atendimento\r\n" + platform::MessageOf(e));
    }
}
