// uGravacaoVendaBPeVoucher: an open-date ticket sold as vouchers, and the ticket writer of the
// BP-e transfer object. Every voucher of one call takes its number from the agency's
// voucher series (the series counter row is locked by the series routine to the end of
// the transaction, so two clients never get one number) and is written with its
// complement, history, sale item and discounts; all vouchers of the call commit together
// or none does.
#include <cmath>
#include <memory>
#include <string>

#include "base/KaUtils.h"
#include "base/uClassHistoricoPassagem.h"
#include "base/uTipo_Passagem.h"
#include "base/uTipo_Sessao.h"
#include "base/uUtil.h"
#include "host/uDonoVenda.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "host/uSMPrincipal.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/packet/DataPacket.h"
#include "sales/uRegrasEscrita.h"
#include "sales/uSMVendas.h"
#include "sales/uVendasTransacao.h"
#include "pricing/uServicosPrecificacao.h"
#include "sales/recording/uVendasOperador.h"
#include "sales/recording/uGravacaoVenda.h"
#include "sales/recording/uLinhaVenda.h"
#include "sales/recording/uServicoItens.h"
#include "sales/recording/uServicoPassagem.h"
#include "sales/recording/uServicoApoioGravacao.h"
#include "sales/uVendasGanchos.h"
#include "sales/recording/uMovimentosVenda.h"
#include "schedules/KaGuardaPoltrona.h"
#include "host/uDadosReferencia.h"

namespace {

using platform::Currency;
using platform::TDateTime;

// NaN and 0 both count as "no date", so a date never filled in and one set to zero are treated
// alike. Use it for dates only: as a time of day, 0 is a real value.
bool SemData(TDateTime d) { return std::isnan(d.Value) || d.Value == 0; }

// Writes an empty text as an empty string, not as NULL. Choosing between this helper and
// ParamTextoOuNulo therefore decides what a column holds when the record has no value.
void ParamTexto(platform::Query& q, const char* n, const std::string& v) { q.ParamByName(n).SetAsString(v); }
// Turns an empty text into a typed NULL. Only a zero-length text counts as empty: one made of
// blanks is written as it stands.
void ParamTextoOuNulo(platform::Query& q, const char* n, const std::string& v) {
    if (v.empty()) q.ParamByName(n).Clear(platform::FieldType::String);
    else q.ParamByName(n).SetAsString(v);
}

// The ticket row's columns a voucher writes.
constexpr const char* kColunasVoucher =
    "Empresa = :Empresa, Codigo = :Codigo, Modelo = :Modelo, Serie = :Serie, Bilhete = :Bilhete, "
    "Venda = :Venda, Saida = :Saida, Viagem = :Viagem, CodLin = :CodLin, Linha = :Linha, Sentido = :Sentido, "
    "HorInic = :HorInic, HorPart = :HorPart, Categ = :Categ, Poltrona = :Poltrona, CodOrig = :CodOrig, "
    "CodDes = :CodDes, CodEmb = :CodEmb, Desemb = :Desemb, Tarifa = :Tarifa, Seguro = :Seguro, "
    "TaxaEmb = :TaxaEmb, Balsa = :Balsa, Pedagio = :Pedagio, ExcBag = 0, CodAgExt = :CodAgExt, "
    "Agencia = :Agencia, TipoBilh = :TipoBilh, SitBilh = :SitBilh, Tipo = :Tipo, TipLin = :TipLin, "
    "NomePass = :NomePass, NumDoc = :NumDoc, OrgExp = :OrgExp, NumAlp = NULL, Desconto = :Desconto, "
    "Class = :Class, TipoSI = :TipoSI, OpDigit = :OpDigit, CodOAg = :CodOAg, AutDesc = NULL, "
    "NumRmd = NULL, SerieRmd = NULL, ModRmd = NULL, Fone = :Fone, NumReq = :NumReq, OExpReq = NULL, "
    "CidOri = NULL, Acres = :Acres, TipVenda = :TipVenda, OperConf = :OperConf, OperResv = :OperResv, "
    "Operador = :Operador, CatViag = NULL, MotViag = :MotViag";

// The record's values into the ticket row's columns: an empty text, a date of none and a
// time of a seatless voucher are written as NULL.
void VincularVoucher(platform::Query& q, const TMSGPA50_v2& m, const std::string& empresa, bool atualizar,
                     bool comViagem, bool semPoltrona) {
    // The company comes from the caller, not from m.Empresa, because BPe_GravarPassagem may
    // replace it with the line's company or leave it empty, which gives NULL here.
    ParamTextoOuNulo(q, "Empresa", empresa);
    ParamTexto(q, "Codigo", m.Codigo);
    // Model and series go through chaveformulario before they are written, while Codigo and
    // Bilhete are written just as the record has them.
    ParamTexto(q, "Modelo", chaveformulario::Modelo(m.Modelo));
    ParamTexto(q, "Serie", chaveformulario::Serie(m.Serie));
    ParamTexto(q, "Bilhete", m.Bilhete);
    if (SemData(m.Venda)) q.ParamByName("Venda").Clear(platform::FieldType::Date);
    else q.ParamByName("Venda").SetAsDate(m.Venda);
    if (SemData(m.Saida)) q.ParamByName("Saida").Clear(platform::FieldType::Date);
    else q.ParamByName("Saida").SetAsDate(m.Saida);
    // The trip date is bound as text in year-month-day order, and it is formatted only when
    // comViagem says there is a date. With m.Viagem at 0 the text is empty and the column becomes
    // NULL.
    ParamTextoOuNulo(q, "Viagem", comViagem ? platform::FormatDateTime("yyyy-mm-dd", m.Viagem) : std::string());
    ParamTextoOuNulo(q, "CodLin", m.CodLin);
    ParamTextoOuNulo(q, "Linha", m.Linha);
    ParamTexto(q, "Sentido", m.Sentido);
    // Both times follow one rule: without a seat they are NULL even if the record carries them.
    // With a seat only NaN gives NULL, so a departure at midnight, whose value is 0, is kept as a
    // time. SemData would lose it.
    for (const auto& [n, v] : {std::pair{"HorInic", m.HorInic}, std::pair{"HorPart", m.HorPart}}) {
        if (semPoltrona || std::isnan(v.Value)) q.ParamByName(n).Clear(platform::FieldType::Time);
        else q.ParamByName(n).SetAsTime(v);
    }
    ParamTexto(q, "Categ", m.Categ);
    ParamTextoOuNulo(q, "Poltrona", m.Poltrona);
    ParamTexto(q, "CodOrig", m.CodOrig);
    ParamTexto(q, "CodDes", m.CodDes);
    ParamTexto(q, "CodEmb", m.CodEmb);
    ParamTexto(q, "Desemb", m.Desemb);
    // Amounts have no NULL form here: a zero amount is written as 0.
    q.ParamByName("Tarifa").SetAsCurrency(m.Tarifa);
    q.ParamByName("Seguro").SetAsCurrency(m.Seguro);
    q.ParamByName("TaxaEmb").SetAsCurrency(m.TaxaEmb);
    q.ParamByName("Balsa").SetAsCurrency(m.Balsa);
    q.ParamByName("Pedagio").SetAsCurrency(m.Pedagio);
    q.ParamByName("Desconto").SetAsCurrency(m.Desconto);
    q.ParamByName("Acres").SetAsCurrency(m.Acres);
    ParamTexto(q, "CodAgExt", m.CodAgExt);
    ParamTextoOuNulo(q, "Agencia", m.Agencia);
    ParamTexto(q, "TipoBilh", m.TipoBilh);
    ParamTexto(q, "SitBilh", m.SitBilh);
    ParamTextoOuNulo(q, "Tipo", m.Tipo);
    ParamTextoOuNulo(q, "TipLin", m.TipLin);
    ParamTexto(q, "NomePass", m.NomePass);
    ParamTexto(q, "NumDoc", m.NumDoc);
    ParamTexto(q, "OrgExp", m.OrgExp);
    ParamTexto(q, "Class", m.Classe);
    ParamTexto(q, "TipoSI", m.TipoSI);
    ParamTextoOuNulo(q, "OpDigit", m.OpDigit);
    ParamTextoOuNulo(q, "CodOAg", m.CodOAg);
    ParamTexto(q, "Fone", m.Fone);
    // A rewrite clears NumReq whatever the record holds; only a new row takes it from the record.
    ParamTextoOuNulo(q, "NumReq", atualizar ? std::string() : m.NumReq);
    // A record without a sale type is written as type "1", so the column is never left empty by
    // this statement.
    ParamTexto(q, "TipVenda", m.TipVenda.empty() ? std::string("1") : m.TipVenda);
    ParamTextoOuNulo(q, "OperConf", m.OpConfir);
    ParamTextoOuNulo(q, "OperResv", m.OpResv);
    ParamTextoOuNulo(q, "Operador", m.Operador);
    q.ParamByName("MotViag").SetAsInteger(m.MotViag);
}

// The new voucher's complement (without the agency's ICMS state, which the caller adds).
TMSGPA50Complemento ComplementoVoucher(const TMSGPA50_v2& m, int32_t novo, bool comViagem) {
    // Fields not assigned below keep the defaults of TMSGPA50Complemento. This matters for the
    // trip id and the two value and percentage pairs, which are copied only under a condition.
    TMSGPA50Complemento comp;
    comp.MSGPA50_Id = novo;
    // The trip id is taken only along with a trip date, so an open voucher does not point to a
    // departure even if the record still carries an id.
    if (comViagem) comp.Viagem_Id = m.Viagem_Id;
    comp.TarifaReal = m.TarifaReal;
    comp.TarifaPromocional = m.TarifaPromocional;
    comp.TarifaTipo = m.TarifaTipo;
    comp.ValorTotalPago = m.ValorTotalPago;
    comp.DescontoValor = m.DescontoValor;
    comp.DescontoPercentagem = m.DescontoPercentagem;
    comp.DescontoMsgPassagem = m.DescontoMsgPassagem;
    comp.DescontoBeneficio = m.DescontoBeneficio;
    comp.ICMSValor = m.ICMSValor;
    comp.OutrosTributosValor = m.OutrosTributosValor;
    comp.Pessoa_Id = m.Pessoa_Id;
    comp.IDAmigo = m.IDAmigo;
    // Value and percentage are copied together or not at all, decided by the value. A record with
    // value 0 and percentage 5 leaves both at their defaults. The service fee below follows the
    // same rule.
    if (m.IntermediacaoValor > Currency()) {
        comp.IntermediacaoValor = m.IntermediacaoValor;
        comp.IntermediacaoPercentagem = m.IntermedicacoPercentagem;
    }
    if (m.TaxaServicoValor > Currency()) {
        comp.TaxaServicoValor = m.TaxaServicoValor;
        comp.TaxaServicoPercentagem = m.TaxaServicoPercentagem;
    }
    return comp;
}

}  // namespace

void TGravacaoVenda::PublishBPeVoucher(platform::rpc::MethodTable<TSMVendas>& table) {
    namespace rule = platform::rpc::rule;
    // The methods are entered in the table of TSMVendas but run on the object reached through its
    // GravacaoVenda member, so callers keep addressing the sales module.
    auto t = table.Service<&TSMVendas::GravacaoVenda>();
    // The names in braces stand in the order of the method's parameters; a change to the signature
    // has to be made in this list too.
    t.Publish("BPe_ConfirmarPassagemEmAberto_Voucher", &TGravacaoVenda::BPe_ConfirmarPassagemEmAberto_Voucher,
              {"pMSGP50", "pSessao", "pQtdPassagem", "iALPPassagem_Id"})
        .Writes(rule::Owner | rule::State,
                "the TSessao and its agency code must be the principal's; a sale, ticket or ALP ticket it "
                "names must be the principal's; where agents keep cash sessions, each voucher sold at the counter "
                "(not an ALP passenger's, paid with its ALP) goes once into the agent's open cash and without "
                "one the sale is refused");
    t.Publish("BPe_CalcularSerieBilhete", &TGravacaoVenda::BPe_CalcularSerieBilhete, {"pAgencia", "pEmpresa", "pModelo"})
        .Writes(rule::Owner, regrasvendas::kSerieDaAgencia);
}

std::unique_ptr<TBPe_Bilhete> TGravacaoVenda::BPe_CalcularSerieBilhete(const std::string& pAgencia,
                                                                       const std::string& pEmpresa,
                                                                       const std::string& pModelo) {
    // Every number taken is gone for good (a gap in the agency's fiscal series).
    VerificarPrincipalSeccionamentoCodigo(pAgencia);
    // The agency check above has to come first, so that a refused call takes no number. This route
    // opens no transaction around the draw, unlike the voucher route below, which draws its
    // numbers inside one.
    return dadosreferencia::BPe_CalcularSerieBilhete(*VelumarServidor->ConexaoMysqlGravacao(), pAgencia, pEmpresa, pModelo);
}

namespace {
// The limit is inclusive: 100 vouchers pass and 101 are refused.
constexpr int32_t kMaxVouchersPorChamada = 100;
}  // namespace

// Runs the ownership checks, loads the ALP passengers once, then opens one transaction. In it each
// voucher draws its number, gets its passenger and history, is written by BPe_GravarPassagem and,
// unless it belongs to an ALP, is entered in the cash. A count of zero or less passes the limit
// check but runs no round, so no voucher is written.
void TGravacaoVenda::BPe_ConfirmarPassagemEmAberto_Voucher(const TMSGPA50_v2& pMSGP50, const TSessao& pSessao,
                                                           int32_t pQtdPassagem, int32_t iALPPassagem_Id) {
    // All the checks stand before the transaction, so a refused call has drawn no number and
    // written no row.
    VerificarPrincipalSessao(pSessao);
    // The series is looked up by the agency's code: it must be the session's own too.
    VerificarPrincipalSeccionamentoCodigo(pSessao.Seccionamento_Codigo);
    // One call issues the vouchers of one group; more would take a whole series at once.
    if (pQtdPassagem > kMaxVouchersPorChamada)
        throw platform::Exception("Quantidade de vouchers inválida: no máximo " +
                                  std::to_string(kMaxVouchersPorChamada) + " por operação.");
    // The vouchers go into the operator's sale; an object that names a ticket rewrites it,
    // so it must be the operator's too, and the passengers named are those of an ALP of
    // the operator's agency.
    platform::Connection* c = VelumarServidor->ConexaoMysqlGravacao();
    // In the three identifiers tested here 0 means "none named", and the matching check is
    // skipped.
    if (pMSGP50.Venda_Id != 0) VerificarVendaGravavelDoPrincipal(*c, pMSGP50.Venda_Id);
    if (pMSGP50.Id != 0) VerificarPassagemDoPrincipal(*c, pMSGP50.Id);
    if (iALPPassagem_Id != 0) VerificarAlpPassagemDoPrincipal(*c, iALPPassagem_Id);
    // The working copy is needed because each voucher overwrites form and passenger fields, while
    // pMSGP50 must stay as received to restart from.
    TMSGPA50_v2 m = pMSGP50;
    THistoricoPassagem h;
    platform::MemTable alp;
    bool comAlp = false;
    if (iALPPassagem_Id != 0) {
        const auto passageiros = vendasganchos::CarregarPassageirosRequisitadaItinerario();
        // Installed by the ALP module at start: never missing in a built server.
        if (!passageiros) throw platform::Exception("Erro interno: o módulo de ALP não foi registrado neste servidor.");
        // The passengers are read outside the transaction, so a repeated round uses the same list.
        // A null result leaves comAlp false, and the vouchers then carry the passenger of the
        // record itself.
        const Variant v = passageiros(iALPPassagem_Id);
        if (!v.IsNull()) {
            platform::DataPacket::FromVariant(v)->LoadIntoMemTable(alp);
            comAlp = true;
        }
    }

    // A round lost to another session's lock starts again from the ticket as it came, each
    // round reading what others committed.
    try {
        // The block may run more than once and captures by reference, so whatever it changes
        // outside itself must be set again at its start. Its connection parameter is unused: the
        // steps work on c, the connection the transaction was opened on.
        vendastransacao::EmTransacaoLeituraConfirmada(*c, "ConfirmarPassagemEmAberto_Voucher", [&](platform::Connection&) {
            // Without this reset a repeated round would begin with the form number and passenger
            // left by the last voucher of the lost round.
            m = pMSGP50;
            for (int32_t i = 1; i <= pQtdPassagem; ++i) {
                // The state used to pick the series is that of the origin, CodOrig. The one
                // written to the complement in BPe_GravarPassagem comes from the boarding point,
                // CodEmb, so the two may differ.
                const std::string uf = TServicoApoioGravacao::UFNaGravacao(*VelumarServidor->ConexaoMysqlGravacao(), m.CodOrig);
                auto serie =
                    dadosreferencia::BPe_CalcularSerieBilheteUF(*VelumarServidor->ConexaoMysqlGravacao(), pSessao.Seccionamento_Codigo, m.Empresa, "VOUCHER", uf);
                // Without a number the voucher would be written as form 0 of no series.
                if (!serie || platform::Trim(serie->Bilhete).empty())
                    throw platform::Exception("Série de VOUCHER não configurada para a agência " +
                                              pSessao.Seccionamento_Codigo);
                // A ticket of type "02" keeps the Codigo it came with and takes only model, series
                // and number from the voucher series.
                if (!platform::SameText(m.TipoBilh, "02")) m.Codigo = serie->Codigo;
                m.Modelo = serie->Modelo;
                m.Serie = serie->Serie;
                m.Bilhete = serie->Bilhete;
                // Voucher i gets row i of the list. For i = 3 the cursor goes to the first row and
                // the inner loop steps twice (k = 1 and 2), ending on the third.
                if (comAlp && alp.RecordCount() >= i) {
                    alp.First();
                    for (int32_t k = 1; k < i; ++k) alp.Next();
                    m.NomePass = alp.FieldByName("Nome").AsString();
                    m.NumDoc = alp.FieldByName("NumDoc").AsString();
                    m.OrgExp = alp.FieldByName("OrgExp").AsString();
                }
                // Each voucher starts with an empty history record, because BPe_GravarPassagem
                // stores the ticket's id in it and nothing of the previous voucher may stay
                // behind.
                h = THistoricoPassagem();
                h.Seccionamento_Codigo = pSessao.Seccionamento_Codigo;
                h.Seccionamento_Nome = pSessao.Seccionamento_Nome;
                h.Usuario_CodigoSAT = pSessao.Funcionario_CodigoSAT;
                h.Usuario_Nome = pSessao.Funcionario_NomeUsual;
                h.Operacao = "Venda de passagem em aberto (VOUCHER)";
                h.Texto = "Linha........: " + m.CodLin + "\r\n" + "Descrição....: " + SMPrincipal()->Linha_Descricao(m.CodLin);
                int32_t id = 0;
                BPe_GravarPassagem(m, h, id, c);
                // The vouchers of an ALP's passengers were paid with the ALP, not at this counter.
                if (iALPPassagem_Id == 0)
                    movimentosvenda::LancarPassagemVendidaNoCaixa(*c, pSessao.Seccionamento_Codigo,
                                                                  pSessao.Seccionamento_Id, pSessao.Usuario_Id, id);
            }
        });
    } catch (const std::exception& e) {
        // A lock conflict leaves with its own type, so that code further up can still recognise
        // it. Any other failure becomes one text made of the route's name, the message and the
        // class name.
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception("SMVendas.ConfirmarPassagemEmAberto_Voucher - " + platform::MessageOf(e) + " " +
                                  platform::ClassNameOf(e));
    }
}

// Works inside the caller's transaction: if a later step fails, the rows already written stay
// until the caller rolls back, so an exception from here must not be swallowed.
void TGravacaoVenda::BPe_GravarPassagem(TMSGPA50_v2& MSGP50, THistoricoPassagem& Historico, int32_t& Passagem_Id,
                                        platform::Connection* Conexao) {
    const TMSGPA50_v2& m = MSGP50;
    try {
        // These three flags steer the rest: atualizar picks rewrite or insert, comViagem decides
        // the trip columns and the company, and semPoltrona skips the seat guard and clears the
        // times.
        const bool atualizar = m.Id != 0;
        const bool comViagem = !SemData(m.Viagem);
        const bool semPoltrona = m.Poltrona.empty();
        // A record with a seat of a departure writes that seat: the seat guard and check
        // of every seat-writing route come first.
        vendasoperador::RecusarRegistroInvalido(m, Conexao);
        if (!semPoltrona)
            vendasoperador::GuardarEVerificarPoltrona(Conexao, m.CodLin, m.Sentido, m.Saida, m.HorInic, m.Poltrona,
                                                      m.CodEmb, m.Desemb, m.CodAgExt, m.Operador, m.Id);
        // The check runs on the writing connection, so it also sees the vouchers written earlier
        // in the same transaction.
        vendasoperador::VerificarFormularioLivre(m.Codigo, m.Modelo, m.Serie, m.Bilhete, m.Id, Conexao);
        std::string empresa;
        // With a trip date the company is the record's own. Without one, a rewrite clears it,
        // while a new row takes the company of its line, or none when there is no line either.
        if (atualizar) empresa = comViagem ? m.Empresa : std::string();
        else empresa = comViagem ? m.Empresa : (m.CodLin.empty() ? std::string() : Precificacao().Linha.CodigoEmpresaLInha(m.CodLin));

        platform::Query q(Conexao);
        // Both statements share one column list, so a rewrite replaces all of those columns,
        // including the ones fixed at NULL or 0. The entry date and time are set only on insert
        // and keep their first values afterwards.
        q.SetSQL(atualizar ? std::string("UPDATE DaROD.MSGPA50 SET ") + kColunasVoucher + " WHERE Id = :Id"
                           : std::string("INSERT INTO DaROD.MSGPA50 SET ") + kColunasVoucher +
                                 ", DataDigit = CURRENT_DATE, Hora = CURRENT_TIME");
        VincularVoucher(q, m, empresa, atualizar, comViagem, semPoltrona);
        // The :Id parameter exists only in the UPDATE text, so it is bound only there.
        if (atualizar) q.ParamByName("Id").SetAsInteger(m.Id);
        try {
            q.ExecSQL();
        } catch (const std::exception& e) {
            const std::string texto =
                "Erro na classe: " + platform::ClassNameOf(e) + "\r\n" + "Erro: " + platform::MessageOf(e);
            VelumarServidor->InserirLog(texto);
            throw platform::Exception(texto);
        }

        if (atualizar) {
            // A rewrite ends after its history entry: the complement, the sale item and the
            // discount rows belong to the insert path and are not touched.
            Historico.Passagem_Id = m.Id;
            GravarHistoricoOperacao(*Conexao, Historico);
            return;
        }

        // Must directly follow the ticket's INSERT and use the same connection: MySQL keeps the
        // last generated id per connection, and the inserts below could replace it.
        const int32_t novo = VelumarServidor->GetLastInsertId(Conexao);
        Passagem_Id = novo;

        TMSGPA50Complemento comp = ComplementoVoucher(m, novo, comViagem);
        comp.Seccionamento_UF_ICMS = ServicoApoioGravacao().SeccionamentoUFSigla(m.CodEmb);
        ServicoPassagem().GravarMSGP50Complemento(comp, Conexao);

        Historico.Passagem_Id = novo;
        GravarHistoricoOperacao(*Conexao, Historico);

        // An open ticket recorded outside a sale joins none: an item under sale 0 names no sale.
        if (m.Venda_Id != 0) ServicoItens().BPe_GravarVendaItem(m.Venda_Id, novo, Conexao);

        // The discounts are passed with the form key (code, model, series and number) rather than
        // the new id, so the voucher's number must already be final at this point.
        ServicoPassagem().DescontoPassagem(m.Codigo, m.Modelo, m.Serie, m.Bilhete, m.CodAgExt, m.Operador, m.NomePass, m.Fone,
                                 ServicoApoioGravacao().DataHoraBanco(), true, m.DescontoRecurso.ToDouble(),
                                 m.DescontoEfetivo.ToDouble(), m.DescontoAutorizado.ToDouble(), 0, 0, m.CupomDesconto);

        // The comparison is exact, accent and capital included, so any other spelling of the fare
        // type writes no net-discount row. Neither does a discount of 0.
        if (m.TarifaTipo == "Líquida" && m.DescontoValor > Currency()) {
            platform::Query d(Conexao);
            d.SetSQL("INSERT INTO DaROD.DescontoLiquido SET ValorDesconto = :V, MSGPA50_Id = :Id");
            d.ParamByName("V").SetAsCurrency(m.DescontoValor);
            d.ParamByName("Id").SetAsInteger(novo);
            d.ExecSQL();
        }
    } catch (const std::exception& e) {
        // Logs and passes the same exception on. A failure of the ticket statement has already
        // been logged above with its class name, so it appears twice in the log.
        VelumarServidor->InserirLog("Erro ao gravar passagem: " + platform::MessageOf(e));
        throw;
    }
}
