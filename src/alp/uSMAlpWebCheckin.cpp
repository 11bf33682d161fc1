// uSMAlp, web check-in issue: TSMAlp.EmissaoWebChekin and the issue half of
// TServicoWebCheckin (uAlpWebCheckin.h). The tickets are issued in one transaction under the
// ALP's row lock; the print data follow the commit, and a failure there says the check-in
// was issued, so the agent does not issue it a second time.
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "alp/uAlpComum.h"
#include "alp/uAlpWebCheckin.h"
#include "alp/uSMAlp.h"
#include "base/uTipo_Passagem.h"
#include "host/uConexoesSessao.h"
#include "host/uDonoVenda.h"
#include "host/uParametro.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "pricing/uServicosPrecificacao.h"
#include "sales/recording/uConsultasVenda.h"
#include "sales/recording/uServicoItens.h"
#include "sales/recording/uServicoPassagem.h"
#include "schedules/KaGuardaPoltrona.h"
#include "stock/uSMImpressos.h"
#include "host/uDadosReferencia.h"

namespace {

using alp::Preencher;
// Trims, then compares the first three characters without regard to case, so "ecf-2" and " ECF1"
// count while "BPE" does not. A blank model is simply false, since substr from position 0 does not
// throw on an empty string.
bool EhECF(const std::string& modelo) { return platform::SameText(platform::Trim(modelo).substr(0, 3), "ECF"); }

// A reservation ticket still to issue, with what the issue reads of it.
struct TReservaWeb {
    // Itinerario_Id is the AlpPassagem row and Passagem_Id the MSGPA50 ticket. Both are needed
    // because the issue link written at the end of each round joins the two.
    int32_t Itinerario_Id = 0, Passagem_Id = 0;
    std::string Codigo, NomePass, Fone, CodOrig, CodDes, CodEmb;
};

// The ALP's reservation tickets whose trip is still ahead at the boarding station's local
// time, locked. A reservation already issued (its ticket has an itinerary link) stays
// listed while the ALP has a counterpart from an earlier call; it is not issued again.
std::vector<TReservaWeb> ReservasAEmitir(platform::Connection& c, int32_t Alp_Id) {
    platform::Query q(&c);
    // The NOT EXISTS test relies on the AlpPassagemEmitida row that Emitir writes for each ticket.
    // A missing departure time counts as 00:00:00, so such a trip drops out once its travel day
    // has begun. A departure at exactly the current local time still qualifies. ORDER BY R.Id
    // fixes the order in which Emitir hands out consecutive numbers, and FOR UPDATE keeps the rows
    // locked until the transaction ends.
    q.SetSQL("SELECT P.Id AS Itinerario_Id, M.Id AS Passagem_Id, M.Codigo, M.NomePass, M.Fone, M.CodOrig, M.CodDes, "
             "M.CodEmb FROM AlpPassagemReserva R JOIN AlpPassagem P ON P.Id = R.AlpPassagem_Id JOIN DaROD.MSGPA50 M "
             "ON M.Id = R.MSGPA50_Id LEFT JOIN AlpPassagemRecurso Rc ON Rc.AlpPassagem_Id = P.Id WHERE P.ALP_Id = "
             ":Alp AND M.SitBilh = 'N' AND NOT EXISTS(SELECT 1 FROM AlpPassagemEmitida E WHERE E.MSGPA50_Id = M.Id) "
             "AND TIMESTAMP(CAST(M.Viagem AS DATE), IFNULL(M.HorPart, '00:00:00')) >= "
             "Func_HoraLocalSecc(Rc.Seccionamento_Id_Embarque, CURRENT_TIMESTAMP) ORDER BY R.Id FOR UPDATE");
    q.ParamByName("Alp").SetAsInteger(Alp_Id);
    q.Open();
    std::vector<TReservaWeb> r;
    for (; !q.Eof(); q.Next()) {
        // NULL columns become empty strings here, so the code that uses the reservation need not
        // test for NULL.
        auto texto = [&](const char* n) { return q.FieldByName(n).IsNull() ? std::string() : q.FieldByName(n).AsString(); };
        TReservaWeb x;
        x.Itinerario_Id = q.FieldByName("Itinerario_Id").AsInteger();
        x.Passagem_Id = q.FieldByName("Passagem_Id").AsInteger();
        x.Codigo = texto("Codigo");
        x.NomePass = texto("NomePass");
        x.Fone = texto("Fone");
        x.CodOrig = texto("CodOrig");
        x.CodDes = texto("CodDes");
        x.CodEmb = texto("CodEmb");
        r.push_back(std::move(x));
    }
    return r;
}

// The form a reservation is issued on.
struct TFormaWeb {
    std::string Empresa, Modelo, Serie;
    int32_t Numero = 0;
    // Such a number skips both VerificarNumeroLivre and the stock claim, and its sale item is
    // written by BPe_GravarVendaItem.
    bool Virtual = false;     // a BP-e or voucher number
    // Set by FormularioDoAgente after a successful claim. Emitir reads it so as not to mark the
    // same form a second time.
    bool Reclamado = false;   // a computerised form already claimed for this ticket
};

// The agent's first free computerised form of the company (and sub-type), claimed: a form
// another terminal claimed meanwhile is passed over for the next one. False when the agent
// holds none.
bool FormularioDoAgente(platform::Connection& c, const TSessao& s, const std::string& empresa,
                        const std::string& subTipo, TFormaWeb& f) {
    // Forms that turned out to be used, kept across rounds of the outer loop. A repeated query may
    // still list them as free, and without this set the loop would try them again and again.
    std::set<std::tuple<std::string, std::string, std::string, int32_t>> tomados;
    // Each round reads up to 20 candidates and tries them in order. A further round starts only if
    // this one met at least one new form and lost it, so tomados grows every time and the loop
    // must end. It gives up when a round brings no form that has not already been tried.
    for (;;) {
        platform::Query q(&c);
        // NULL status flags count as zero, so a form with no recorded use, cancellation,
        // destruction or transit is a candidate. Company codes are compared padded to five digits,
        // so "12" matches "00012". An empty SubTipo accepts forms of any sub-type. The ordering
        // offers the lowest number first within a company, model and series.
        q.SetSQL("SELECT PessoaEmpresa.Codigo AS Empresa, ModeloImpresso.Codigo AS Modelo, SerieImpresso.Codigo AS "
                 "Serie, ProdutoIndividual.Numero FROM ProdutoIndividual JOIN Produto ON Produto.Id = "
                 "ProdutoIndividual.Produto_Id JOIN Embalagem ON Embalagem.Id = Produto.Embalagem_Id JOIN PessoaEmpresa "
                 "ON PessoaEmpresa.Pessoa_Id = Produto.Pessoa_Id_Empresa JOIN ProdutoImpresso ON "
                 "ProdutoImpresso.Produto_Id = Produto.Id JOIN ModeloImpresso ON ModeloImpresso.Id = "
                 "ProdutoImpresso.ModeloImpresso_Id JOIN SerieImpresso ON SerieImpresso.Id = "
                 "ProdutoImpresso.SerieImpresso_Id JOIN Seccionamento ON Seccionamento.Id = "
                 "ProdutoIndividual.Seccionamento_Id WHERE Produto.Tipo = 'Impresso' AND Produto.Numerado = 1 AND "
                 "Embalagem.Divisivel = 1 AND Produto.Consumivel = 0 AND ProdutoImpresso.Tipo = 'Passagem' AND "
                 "ProdutoImpresso.Informatizado = 1 AND COALESCE(ProdutoIndividual.Utilizado, 0) = 0 AND "
                 "COALESCE(ProdutoIndividual.Cancelado, 0) = 0 AND COALESCE(ProdutoIndividual.Destruido, 0) = 0 AND "
                 "COALESCE(ProdutoIndividual.EmTransito, 0) = 0 AND Seccionamento.Codigo = :Agencia AND "
                 "ProdutoIndividual.Pessoa_Id_Funcionario = :Funcionario AND LPAD(PessoaEmpresa.Codigo, 5, '0') = "
                 "LPAD(:Empresa, 5, '0') AND (:SubTipo = '' OR ProdutoImpresso.SubTipo = :SubTipo) ORDER BY "
                 "PessoaEmpresa.Codigo, ModeloImpresso.Codigo, SerieImpresso.Codigo, ProdutoIndividual.Numero LIMIT 20");
        // The agent is the session's checked employee, by id: a code the client sends
        // cannot name another agent's forms.
        q.ParamByName("Agencia").SetAsString(s.Seccionamento_Codigo);
        q.ParamByName("Funcionario").SetAsInteger(s.Funcionario_Id);
        q.ParamByName("Empresa").SetAsString(platform::Trim(empresa));
        q.ParamByName("SubTipo").SetAsString(platform::Trim(subTipo));
        q.Open();
        bool algum = false;
        for (; !q.Eof(); q.Next()) {
            const auto chave = std::make_tuple(q.Fields(0).AsString(), q.Fields(1).AsString(), q.Fields(2).AsString(),
                                               q.Fields(3).AsInteger());
            if (tomados.count(chave)) continue;
            algum = true;
            try {
                TSMImpressos::MarcarImpressoUtilizado(c, std::get<0>(chave), std::get<1>(chave), std::get<2>(chave),
                                                      std::get<3>(chave), true);
            } catch (const std::exception& e) {
                // A lock conflict has to leave this loop: it concerns the whole transaction, not
                // this one form, and EmissaoWebChekin passes it on unchanged.
                if (platform::IsLockConflict(e)) throw;
                // Only the "already used" message means another terminal was faster. The test is
                // on the exact text, so MarcarImpressoUtilizado must keep raising
                // kMsgImpressoJaUtilizado, or a lost race would abort the whole issue instead of
                // moving to the next form.
                if (platform::MessageOf(e) != kMsgImpressoJaUtilizado) throw;
                tomados.insert(chave);
                continue;
            }
            // The caller's form is filled only after the claim has succeeded. When the function
            // returns false, f is untouched and Emitir can fill it from the terminal's data.
            f.Empresa = std::get<0>(chave);
            f.Modelo = std::get<1>(chave);
            f.Serie = std::get<2>(chave);
            f.Numero = std::get<3>(chave);
            f.Reclamado = true;
            return true;
        }
        if (!algum) return false;
    }
}

// A printer or form number another valid ticket already carries cannot be issued again.
void VerificarNumeroLivre(platform::Connection& c, const TFormaWeb& f, int32_t passagem) {
    platform::Query q(&c);
    // The parameters are padded to the widths the ticket table stores: number 123 is searched as
    // 0000000123, and a series "A" as four spaces and the letter. Emitir must write the same
    // padding, or a clash would go unnoticed. Excluding the ticket's own Id lets it keep a number
    // it already carries.
    q.SetSQL("SELECT Id FROM DaROD.MSGPA50 WHERE Codigo = LPAD(:Empresa, 5, '0') AND Modelo = LPAD(:Modelo, 10, ' ') "
             "AND Serie = LPAD(:Serie, 5, ' ') AND Bilhete = LPAD(:Bilhete, 10, '0') AND SitBilh = 'N' AND Id <> :Id "
             "LIMIT 1");
    q.ParamByName("Empresa").SetAsString(f.Empresa);
    q.ParamByName("Modelo").SetAsString(f.Modelo);
    q.ParamByName("Serie").SetAsString(f.Serie);
    q.ParamByName("Bilhete").SetAsString(std::to_string(f.Numero));
    q.ParamByName("Id").SetAsInteger(passagem);
    q.Open();
    if (!q.Eof())
        throw platform::Exception("O bilhete " + f.Modelo + " " + f.Serie + " " + std::to_string(f.Numero) +
                                  " já pertence à passagem " + q.Fields(0).AsString() + ".");
}

// Blank or non-numeric text gives 0. For a BP-e number that leads to a refusal, while for a
// printer counter it means counting starts from zero.
int32_t Inteiro(const std::string& s) { return platform::StrToIntDef(platform::Trim(s), 0); }

}  // namespace

// Emitir writes through this connection, so it must be the one on which the caller opens its
// transaction. EmissaoWebChekin passes the same connection to both.
TServicoWebCheckin::TServicoWebCheckin(platform::Connection& Gravacao, const TSessao& Sessao)
    : gravacao_(Gravacao), sessao_(Sessao) {}

// Issues each open reservation in turn (form, ticket, discount, sale item, issue link, printer
// data), then closes the ALP with its counterpart. It opens no transaction and takes no ALP lock
// itself: the caller must hold both, because an exception halfway through, say on the third
// ticket, has to undo the first two as well.
void TServicoWebCheckin::Emitir(int32_t Alp_Id, int32_t Venda_Id, const TImpressoPersistent& pImpresso,
                                bool TipoVoucherConfigurado, const TKaDadosECF& ADadosECF) {
    platform::Connection& cx = gravacao_;
    // With nothing pending for this sale the call ends before any write, so a repeated request
    // creates neither tickets nor a counterpart.
    if (alp::PendenteNaVenda(cx, Alp_Id, Venda_Id) <= 0) return;

    platform::Query a(&cx);
    a.SetSQL("SELECT IFNULL(Tipo, '') AS Tipo, IFNULL(Idoso, 0) AS Idoso FROM Alp WHERE Id = :Id");
    a.ParamByName("Id").SetAsInteger(Alp_Id);
    a.Open();
    if (a.Eof()) return;
    const std::string tipoBilhete = alp::TipoBilheteAlp(a.FieldByName("Tipo").AsString(),
                                                        a.FieldByName("Idoso").AsInteger() != 0, false);
    // The list may be empty although something is pending, for example when the remaining trips
    // have already departed. The loop is then skipped, but the counterpart section below still
    // runs.
    const std::vector<TReservaWeb> reservas = ReservasAEmitir(cx, Alp_Id);

    if (!reservas.empty()) {
        // Operator and sale date on the ticket come from the sale, whereas the issuing agency
        // comes from the session. The two sources should not be swapped when changing the UPDATE
        // below.
        const alp::TVendaAtendimento vendaAtendimento = alp::VendaDoAtendimento(cx, Venda_Id);
        const std::string& agenciaVenda = vendaAtendimento.Agencia;
        const std::string& vendedor = vendaAtendimento.Vendedor;
        const platform::TDateTime dataVenda = vendaAtendimento.DataOperacao;
        const bool bpeNaAgencia = ParametroGlobal().AsBoolean("BPeHabilitado_Seccionamento", sessao_.Seccionamento_Codigo);

        TServicosPrecificacao precificacao(*conexoessessao::Gravacao(), *conexoessessao::Leitura());
        // The discount and the sale items go through the sales services on this connection.
        TServicoPassagem passagens(cx, conexoessessao::Leitura, {});
        TServicoItens itens(cx);
        // Read once before the loop, so all tickets of this call pass the same sale time to the
        // discount service.
        const platform::TDateTime horaAgenciaVenda = precificacao.Seccionamento.Seccionamento_DataHora(agenciaVenda);
        int32_t posicao = 0;
        for (const TReservaWeb& r : reservas) {
            // Counts from 1 and advances for every reservation, whichever kind of form it gets.
            // Both the terminal's ticket numbers and the fiscal printer counters are derived from
            // it.
            ++posicao;
            // ---- The form ----
            TFormaWeb f;
            auto doTerminal = [&] {
                f.Empresa = platform::Trim(pImpresso.Empresa_Codigo);
                f.Modelo = platform::Trim(pImpresso.Modelo_Codigo);
                f.Serie = platform::Trim(pImpresso.Serie_Codigo);
                // The terminal sends the first number and the others follow by position: with
                // Bilhete_Numero 500, the first reservation gets 500 and the third gets 502.
                f.Numero = pImpresso.Bilhete_Numero + posicao - 1;
            };
            // The company the ticket will be recorded under. It starts as the reservation's and is
            // replaced by the form's company in every branch except the BP-e and voucher one,
            // where the reservation's company stays.
            std::string empresa = r.Codigo;
            // The order of these branches is a priority. A fiscal printer at the terminal wins
            // over everything, then an agency enabled for BP-e, then a form from the agent's own
            // stock, and last the number sent by the terminal.
            if (EhECF(pImpresso.Modelo_Codigo)) {
                doTerminal();
                empresa = f.Empresa;
            } else if (bpeNaAgencia) {
                // It is enough that the company is enabled at either the origin or the boarding
                // point. If neither is, the ticket goes out on a voucher number, though the series
                // is still chosen by the state of the origin.
                const bool emiteBPe = dadosreferencia::BPeHabilitado_EmpresaSeccionamento(*VelumarServidor->ConexaoMysqlGravacao(), r.Codigo, r.CodOrig) ||
                                      dadosreferencia::BPeHabilitado_EmpresaSeccionamento(*VelumarServidor->ConexaoMysqlGravacao(), r.Codigo, r.CodEmb);
                const std::string modelo = emiteBPe ? "BPE" : "VOUCHER";
                auto b = dadosreferencia::BPe_CalcularSerieBilheteUF(*VelumarServidor->ConexaoMysqlGravacao(), sessao_.Seccionamento_Codigo, r.Codigo, modelo,
                                                                     dadosreferencia::UF_Seccionamento(*VelumarServidor->ConexaoMysqlGravacao(), r.CodOrig));
                // A missing result and an unreadable number both become 0 and are refused just
                // below. The exception also undoes the tickets already issued in this call.
                const int32_t numero = b ? Inteiro(b->Bilhete) : 0;
                if (numero <= 0)
                    throw platform::Exception("Não há número de " + modelo + " disponível para a empresa " +
                                              platform::Trim(r.Codigo) + ".");
                f.Empresa = platform::Trim(b->Codigo);
                f.Modelo = platform::Trim(b->Modelo);
                f.Serie = platform::Trim(b->Serie);
                f.Numero = numero;
                f.Virtual = true;
            } else if (FormularioDoAgente(cx, sessao_, r.Codigo, pImpresso.SubTipo, f)) {
                empresa = f.Empresa;
            } else {
                doTerminal();
                empresa = f.Empresa;
            }
            // Must come before the UPDATE that gives the ticket its number. The check uses
            // empresa, the company actually written to the ticket.
            if (!f.Virtual) VerificarNumeroLivre(cx, TFormaWeb{empresa, f.Modelo, f.Serie, f.Numero}, r.Passagem_Id);
            // Same widths and fill characters as the search in VerificarNumeroLivre. These padded
            // values are written to the ticket and then passed to the discount service, so both
            // see the same key.
            const std::string modelo10 = Preencher(f.Modelo, 10, ' '), serie5 = Preencher(f.Serie, 5, ' ');
            const std::string numero10 = Preencher(std::to_string(f.Numero), 10, '0');

            // ---- The ticket ----
            platform::Query u(&cx);
            // The two type columns behave differently: a NULL TipoBilh parameter keeps the value
            // already on the ticket, while a NULL Tipo overwrites what was there. DataCaixa is
            // cleared in every case.
            u.SetSQL("UPDATE DaROD.MSGPA50 SET Codigo = :Codigo, Modelo = :Modelo, Serie = :Serie, Bilhete = :Bilhete, "
                     "CodAgExt = :CodAgExt, Operador = :Operador, TipLin = :TipLin, TipoBilh = IFNULL(:TipoBilh, "
                     "TipoBilh), Venda = :Venda, DataCaixa = NULL, Tipo = :Tipo WHERE Id = :Id");
            u.ParamByName("Codigo").SetAsString(Preencher(empresa, 5, '0'));
            u.ParamByName("Modelo").SetAsString(modelo10);
            u.ParamByName("Serie").SetAsString(serie5);
            u.ParamByName("Bilhete").SetAsString(numero10);
            u.ParamByName("CodAgExt").SetAsString(sessao_.Seccionamento_Codigo);
            u.ParamByName("Operador").SetAsString(vendedor);
            u.ParamByName("TipLin").SetAsString(TConsultasVenda().CalcTipLin(r.CodOrig, r.CodDes));
            // An empty type has to be sent as NULL, not as an empty string, because IFNULL would
            // accept the empty string and wipe the reservation's type.
            if (tipoBilhete.empty()) u.ParamByName("TipoBilh").Clear(platform::FieldType::String);
            else u.ParamByName("TipoBilh").SetAsString(tipoBilhete);
            u.ParamByName("Venda").SetAsDateTime(dataVenda);
            if (TipoVoucherConfigurado) u.ParamByName("Tipo").SetAsString("8");
            else u.ParamByName("Tipo").Clear(platform::FieldType::String);
            u.ParamByName("Id").SetAsInteger(r.Passagem_Id);
            u.ExecSQL();
            VelumarServidor->InserirLog("Convertendo Checkin WEB: " + empresa + " Modelo: " + f.Modelo +
                                        " Serie: " + f.Serie + " Numero: " + std::to_string(f.Numero));

            // ---- Discounts and item ----
            passagens.DescontoPassagem(Preencher(empresa, 5, '0'), modelo10, serie5, numero10, agenciaVenda,
                                       vendedor, r.NomePass, r.Fone, horaAgenciaVenda, true, 0, 0, 0, 0, 0, "");
            // Each kind of form has its own way into the sale. The fiscal printer branch comes
            // first, and the VendaItemECF update further down looks for this ticket's row by its
            // id, so the item must be recorded before it.
            if (EhECF(f.Modelo)) {
                itens.GravarVendaItemECF(Venda_Id, empresa, f.Modelo, f.Serie, numero10, r.Passagem_Id);
            } else if (f.Virtual) {
                itens.BPe_GravarVendaItem(Venda_Id, r.Passagem_Id, &cx);
            } else {
                // Claimed, not just flagged: a form another terminal used meanwhile fails here.
                if (!f.Reclamado)
                    TSMImpressos::MarcarImpressoUtilizado(cx, empresa, f.Modelo, f.Serie, f.Numero, true);
                // The item names this ticket by id: the ticket keeps the reservation's
                // operating company, so a look-up by the form's company would miss it.
                platform::Query i(&cx);
                // The form is looked up in a scalar subquery, so exactly one item is inserted even
                // if the form is not in stock; ProdutoIndividual_Id is then NULL. LIMIT 1 prevents
                // an error when several stock rows share the number.
                i.SetSQL("INSERT INTO VendaItem (MSGPA50_Id, Venda_Id, ProdutoIndividual_Id) SELECT :Passagem, :Venda, "
                         "(SELECT ProdutoIndividual.Id FROM ProdutoIndividual JOIN Produto ON Produto.Id = "
                         "ProdutoIndividual.Produto_Id JOIN ProdutoImpresso ON ProdutoImpresso.Produto_Id = Produto.Id "
                         "JOIN ModeloImpresso ON ModeloImpresso.Id = ProdutoImpresso.ModeloImpresso_Id JOIN "
                         "SerieImpresso ON SerieImpresso.Id = ProdutoImpresso.SerieImpresso_Id JOIN PessoaEmpresa ON "
                         "PessoaEmpresa.Pessoa_Id = Produto.Pessoa_Id_Empresa WHERE PessoaEmpresa.Codigo = :Empresa AND "
                         "ModeloImpresso.Codigo = :Modelo AND SerieImpresso.Codigo = :Serie AND "
                         "ProdutoIndividual.Numero = :Numero ORDER BY ProdutoIndividual.Id LIMIT 1)");
                i.ParamByName("Passagem").SetAsInteger(r.Passagem_Id);
                i.ParamByName("Venda").SetAsInteger(Venda_Id);
                i.ParamByName("Empresa").SetAsString(empresa);
                i.ParamByName("Modelo").SetAsString(f.Modelo);
                i.ParamByName("Serie").SetAsString(f.Serie);
                i.ParamByName("Numero").SetAsInteger(f.Numero);
                i.ExecSQL();
            }
            platform::Query e(&cx);
            // This link marks the reservation as issued: ReservasAEmitir leaves out tickets that
            // have one. Being in the same transaction as the ticket, it exists only if the issue
            // does.
            e.SetSQL("INSERT INTO AlpPassagemEmitida (ALPPassagem_Id, MSGPA50_Id) VALUES (:Itinerario, :Passagem)");
            e.ParamByName("Itinerario").SetAsInteger(r.Itinerario_Id);
            e.ParamByName("Passagem").SetAsInteger(r.Passagem_Id);
            e.ExecSQL();

            // ---- Fiscal printer ----
            if (!EhECF(f.Modelo) || ADadosECF.ModoEmRede) continue;
            platform::Query g(&cx);
            // Reached only for a fiscal printer that is not in network mode. An NF of 0 is stored
            // as NULL, and ECFItem_Id becomes 0 when the session's agency has no printer item with
            // this serial number.
            g.SetSQL("UPDATE VendaItemECF SET NumeroECF = :Serial, CRZ = :CRZ, CRO = :CRO, CBP = :CBP, GRG = :GRG, GNF = "
                     ":GNF, CCF = :CCF, COO = :COO, Totalizador = :Totalizador, MFAdicional = :MFAdicional, Aliquota = "
                     ":Aliquota, NumeroOrdemUsuarioECF = :Ordem, NF = NULLIF(:NF, 0), ECFItem_Id = IFNULL((SELECT "
                     "EI.Id FROM ECFItem EI JOIN ECF ON ECF.Id = EI.ECF_Id JOIN Seccionamento S ON S.Id = "
                     "ECF.Seccionamento_Id WHERE EI.Serial = :Serial AND S.Codigo = :Agencia ORDER BY EI.Id LIMIT 1), 0) "
                     "WHERE MSGPA50_Id = :Passagem");
            g.ParamByName("Serial").SetAsString(ADadosECF.NumeroFabricacaoECF);
            g.ParamByName("CRZ").SetAsString(ADadosECF.CRZ);
            g.ParamByName("CRO").SetAsString(ADadosECF.CRO);
            g.ParamByName("CBP").SetAsString(ADadosECF.CBP);
            // The terminal sends one reading for the whole call, so each ticket adds its position
            // to these four counters: a COO of 120 gives 121 for the first ticket and 122 for the
            // second. CRZ, CRO and CBP are the same for all tickets.
            g.ParamByName("GRG").SetAsInteger(Inteiro(ADadosECF.GRG) + posicao);
            g.ParamByName("GNF").SetAsInteger(Inteiro(ADadosECF.GNF) + posicao);
            g.ParamByName("CCF").SetAsInteger(Inteiro(ADadosECF.CCF) + posicao);
            g.ParamByName("COO").SetAsInteger(Inteiro(ADadosECF.COO) + posicao);
            g.ParamByName("Totalizador").SetAsFloat(ADadosECF.TotalizadorParcial);
            g.ParamByName("MFAdicional").SetAsString(ADadosECF.MFDAdicional);
            g.ParamByName("Aliquota").SetAsFloat(precificacao.Tributos.ICMSAgencia(sessao_.Seccionamento_Codigo));
            g.ParamByName("Ordem").SetAsString(ADadosECF.NumeroOrdemUsuario);
            g.ParamByName("NF").SetAsInteger(ADadosECF.NF);
            g.ParamByName("Agencia").SetAsString(sessao_.Seccionamento_Codigo);
            g.ParamByName("Passagem").SetAsInteger(r.Passagem_Id);
            g.ExecSQL();
            platform::Query n(&cx);
            // Overwritten for each ticket, so after the loop the printer item holds the last
            // number issued for that serial, company and PDV.
            n.SetSQL("UPDATE ECFItem EI JOIN PessoaEmpresa PE ON PE.Pessoa_Id = EI.Pessoa_Id SET EI.NumeroBilhete = "
                     ":Numero WHERE EI.Serial = :Serial AND PE.Codigo = :Empresa AND EI.PDV = :PDV");
            n.ParamByName("Numero").SetAsInteger(f.Numero);
            n.ParamByName("Serial").SetAsString(ADadosECF.NumeroFabricacaoECF);
            n.ParamByName("Empresa").SetAsString(empresa);
            n.ParamByName("PDV").SetAsInteger(ADadosECF.PDV);
            n.ExecSQL();
        }
    }

    // ---- Counterpart, once nothing is left to issue ----
    const std::string id = std::to_string(Alp_Id);
    VelumarServidor->InserirLog("***** GERANDO CONTRA PARTIDA *****");
    VelumarServidor->InserirLog("  Gerando contra partida ALP: " + id);
    VelumarServidor->InserirLog("Verificando passagem pendente: " + id);
    // No result is read here, so this call can stop the counterpart only by raising an exception,
    // which also rolls back the tickets issued above.
    TSMAlp::VerificarPassagemPendenteCX(Alp_Id, cx);
    platform::Query k(&cx);
    k.SetSQL("SELECT 1 FROM AlpContraPartida WHERE ALP_Id = :Id LIMIT 1");
    k.ParamByName("Id").SetAsInteger(Alp_Id);
    k.Open();
    // An ALP gets a single counterpart. If an earlier call made it, the history entries and the
    // unlinking below are skipped too. The caller's ALP lock keeps two terminals from both finding
    // none and inserting twice.
    if (!k.Eof()) return;
    platform::Query i(&cx);
    // The agency's local time is computed once in the derived table, so date and time come from
    // the same instant. Two separate calls around midnight could pair the old date with the new
    // day's time.
    i.SetSQL("INSERT INTO AlpContraPartida (Pessoa_Id_AgenteEmitente, Seccionamento_Id_AgenciaEmitente, ALP_Id, "
             "Informatizada, DataOperacao, DataRegistro, HoraRegistro) SELECT :Funcionario, :Agencia, :Alp, 1, "
             "DATE(H.Agora), DATE(H.Agora), TIME(H.Agora) FROM (SELECT Func_HoraLocalSecc(:Agencia, CURRENT_TIMESTAMP) "
             "AS Agora) H");
    i.ParamByName("Funcionario").SetAsInteger(sessao_.Funcionario_Id);
    i.ParamByName("Agencia").SetAsInteger(sessao_.Seccionamento_Id);
    i.ParamByName("Alp").SetAsInteger(Alp_Id);
    i.ExecSQL();

    VelumarServidor->InserirLog("Gravando histórico contra partida ALP: " + id);
    platform::Query u(&cx);
    // The left joins keep the row when the user has no employee or agency; the missing parts then
    // appear as empty text around the dash.
    u.SetSQL("SELECT CONCAT(IFNULL(F.Codigo, ''), ' - ', IFNULL(Pf.NomeUsual, '')) AS Funcionario, CONCAT(IFNULL(S.Codigo, "
             "''), ' - ', IFNULL(S.Nome, '')) AS Agencia FROM Usuarios U LEFT JOIN PessoaFuncionario F ON F.Pessoa_Id = "
             "U.Pessoa_Id_Funcionario LEFT JOIN Pessoa Pf ON Pf.Id = U.Pessoa_Id_Funcionario LEFT JOIN Seccionamento S "
             "ON S.Id = U.Seccionamento_Id WHERE U.IdUser = :Usuario");
    u.ParamByName("Usuario").SetAsInteger(sessao_.Usuario_Id);
    u.Open();
    const std::string funcionario = u.Eof() ? std::string() : u.Fields(0).AsString();
    const std::string agencia = u.Eof() ? std::string() : u.Fields(1).AsString();
    platform::Query r(&cx);
    // Has to run before the DELETE at the end, which removes the links this query follows to reach
    // the tickets. An itinerary without a reservation gives 0 and is skipped when the history is
    // written.
    r.SetSQL("SELECT IFNULL(R.MSGPA50_Id, 0) FROM AlpPassagem P LEFT JOIN AlpPassagemReserva R ON R.AlpPassagem_Id = "
             "P.Id WHERE P.ALP_Id = :Id ORDER BY P.Id, R.Id");
    r.ParamByName("Id").SetAsInteger(Alp_Id);
    r.Open();
    if (!r.Eof() && r.Fields(0).AsInteger() != 0) {
        const std::string texto = "Operação.....: Contra partida ALP ID " + id + "\r\n" + "Data e hora..: " +
                                  platform::DateTimeToStr(VelumarServidor->GetDataHoraServidor()) + " ( Servidor ) " +
                                  "\r\n" + "Atendimento..: Informatizada\r\n" + "Seccionamento: " + agencia + "\r\n" +
                                  "Usuário......: " + funcionario + "\r\n";
        for (; !r.Eof(); r.Next())
            if (r.Fields(0).AsInteger() != 0)
                dadosreferencia::GravarHistoricoPassagem(r.Fields(0).AsInteger(), texto, &cx);
    }
    VelumarServidor->InserirLog("Contra partida ALP: " + id + " Gerada com sucesso!");

    VelumarServidor->InserirLog("Desvinculando passagem da ALP: " + id);
    platform::Query d(&cx);
    // Removes only the links between itineraries and reservation tickets; the itineraries and the
    // tickets themselves remain. Later calls of ReservasAEmitir find nothing for this ALP, since
    // that query starts from these links.
    d.SetSQL("DELETE R FROM AlpPassagemReserva R JOIN AlpPassagem P ON P.Id = R.AlpPassagem_Id WHERE P.ALP_Id = :Id");
    d.ParamByName("Id").SetAsInteger(Alp_Id);
    d.ExecSQL();
}

// ---- The published method ----

void TSMAlp::PublishWebCheckin(platform::rpc::MethodTable<TSMAlp>& t) {
    namespace rule = platform::rpc::rule;
    using platform::rpc::Out;
    t.Publish("EmissaoWebChekin", &TSMAlp::EmissaoWebChekin,
              {"Alp_Id", "Venda_Id", "pSessao", "pImpresso", "TipoVoucherConfigurado", Out("pDados"), "Layout",
               "ADadosECF", Out("Resultado")})
        .Writes(rule::Owner | rule::State,
                "the session, its agency and agent must be the principal's, the sale written the "
                "principal's agency's, and the ALP must be one the principal's agency may serve (its "
                "destination or issuing agency, any agency for a web ALP; none recorded: refused); only "
                "itineraries still pending are issued, under the ALP's lock");
}

// Checks the caller, issues in a transaction, then gathers the print data. Failure is reported by
// exception, and the wording tells the two stages apart: the first message means nothing was
// issued, the second that the tickets exist and only their print data are missing.
bool TSMAlp::EmissaoWebChekin(int32_t Alp_Id, int32_t Venda_Id, const TSessao& pSessao,
                              const TImpressoPersistent& pImpresso, bool TipoVoucherConfigurado, Variant& pDados,
                              boost::json::array& Layout, TKaDadosECF& ADadosECF, int32_t& Resultado) {
    // The outputs are reset before any check, so a refused call does not leave values from an
    // earlier one in the caller's variables.
    pDados = Variant::Null();
    Resultado = 0;
    Layout = boost::json::array();
    // The tickets are issued in the session's agency, employee and user, into a sale of that
    // agency: all must be the terminal's before anything is written.
    VerificarPrincipalSessao(pSessao);
    VerificarPrincipalSeccionamentoCodigo(pSessao.Seccionamento_Codigo);
    VerificarPrincipalFuncionario(pSessao.Funcionario_Id, kMsgAgenteOutroUsuario);
    platform::Connection& c = *VelumarServidor->ConexaoMysqlGravacao();
    // The sale is checked against the principal as well, because the session checks above say
    // nothing about the Venda_Id the client sent.
    VerificarVendaDoPrincipal(c, Venda_Id);
    TServicoWebCheckin servico(c, pSessao);
    try {
        RodadasLeituraConfirmada(c, "emissão do check-in web da ALP", [&](platform::Connection& cx) {
            // The lock comes first so that the ownership check and the pending count in Emitir
            // read a state no other terminal can change before the commit.
            alp::TravarAlp(cx, Alp_Id);
            alp::VerificarAtendimentoDoPrincipal(cx, Alp_Id);
            servico.Emitir(Alp_Id, Venda_Id, pImpresso, TipoVoucherConfigurado, ADadosECF);
        });
    } catch (const std::exception& e) {
        // Rethrown as it is: wrapped in the text below, it would no longer be recognisable as a
        // lock conflict to whoever handles it further up.
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception("Erro ao emitir check-in " + platform::MessageOf(e));
    }
    // Committed: from here a failure must not read as a failed issue.
    try {
        // Only the reading of print data is repeated on a lock conflict. The issue lies outside
        // this retry, so no ticket is issued twice.
        pDados = platform::RetryOnLockConflict("dados de impressão do check-in web",
                                               [&] { return servico.DadosImpressao(Venda_Id, Layout); });
    } catch (const std::exception& e) {
        // DadosImpressao may have filled part of the layout before failing, and an incomplete one
        // must not be returned.
        Layout = boost::json::array();
        throw platform::Exception("Check-in emitido; falha nos dados de impressão: " + platform::MessageOf(e));
    }
    // Set only when both the issue and the print data succeeded; on every exception above,
    // Resultado keeps the 0 assigned at the start.
    Resultado = 1000;
    return true;
}
