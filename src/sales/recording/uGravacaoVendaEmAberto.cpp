// uGravacaoVendaEmAberto: open-date tickets. The client hands over a whole ticket record that is
// bound to no trip yet (empty trip dates, times and seat); it is written as a new ticket or
// rewrites the ticket it names, with its history, the form marked used, its sale item and
// its discount rows, in one transaction on the session's write connection. Nothing here
// checks schedules or fares: the record carries every value. A record that does name a
// seat of a departure gets the seat guard and seat check of every seat-writing route.
//
// The two published versions are one routine (GravarEmAberto) with the second version's
// differences as switches; the record classes differ, so the routine is a template over
// them and reads only fields both carry, apart from the complement the second one adds.
#include <string>
#include <type_traits>

#include "base/KaUtils.h"
#include "base/uTipo_Passagem.h"
#include "base/uTipo_Sessao.h"
#include "host/uDonoVenda.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/EscritasVistas.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/rpc/Module.h"
#include "pricing/uServicosPrecificacao.h"
#include "sales/confirmation/uServicoImpressos.h"
#include "sales/recording/uVendasOperador.h"
#include "sales/recording/uGravacaoVenda.h"
#include "sales/recording/uLinhaVenda.h"
#include "sales/recording/uServicoPassagem.h"
#include "sales/recording/uServicoApoioGravacao.h"
#include "sales/uSMVendas.h"
#include "sales/uVendasTransacao.h"
#include "sales/recording/uMovimentosVenda.h"
#include "schedules/KaGuardaPoltrona.h"
#include "host/uDadosReferencia.h"

namespace {

using platform::Currency;
using platform::TDateTime;

// A zero date-time (30/12/1899) is how the client says "no trip yet": written as NULL.
bool Zero(TDateTime v) { return v.Value == 0; }

void Texto(platform::Query& q, const char* nome, const std::string& v) { q.ParamByName(nome).SetAsString(v); }
void TextoOuNulo(platform::Query& q, const char* nome, const std::string& v) {
    if (v.empty()) q.ParamByName(nome).Clear(platform::FieldType::String);
    else q.ParamByName(nome).SetAsString(v);
}
void Data(platform::Query& q, const char* nome, TDateTime v, bool nulo) {
    if (nulo) q.ParamByName(nome).Clear(platform::FieldType::Date);
    else q.ParamByName(nome).SetAsDate(platform::DateOf(v));
}
void Hora(platform::Query& q, const char* nome, TDateTime v, bool nulo) {
    if (nulo) q.ParamByName(nome).Clear(platform::FieldType::Time);
    else q.ParamByName(nome).SetAsTime(platform::TimeOf(v));
}
// The trip day is kept as text in the legacy table.
void DiaViagem(platform::Query& q, TDateTime v) {
    if (Zero(v)) q.ParamByName("Viagem").Clear(platform::FieldType::String);
    else q.ParamByName("Viagem").SetAsString(platform::FormatDateTime("yyyy-mm-dd", v));
}

struct TVersaoEmAberto {
    bool v2 = false;
};

// The columns both paths write with the record's values as they come.
constexpr const char* kColunasComuns =
    "Codigo = :Codigo, Empresa = :Empresa, Bilhete = :Bilhete, Modelo = :Modelo, Serie = :Serie, "
    "Saida = :Saida, Viagem = :Viagem, HorInic = :HorInic, HorPart = :HorPart, CodLin = :CodLin, "
    "Linha = :Linha, Sentido = :Sentido, Categ = :Categ, Poltrona = :Poltrona, CodOrig = :CodOrig, "
    "CodDes = :CodDes, CodEmb = :CodEmb, Desemb = :Desemb, CodAgExt = :CodAgExt, Agencia = :Agencia, "
    "CodOAg = :CodOAg, NomePass = :NomePass, NumDoc = :NumDoc, OrgExp = :OrgExp, Fone = :Fone, Tipo = :Tipo, "
    "Desconto = :Desconto, NumReq = :NumReq, OExpReq = :OExpReq, CidOri = :CidOri, Acres = :Acres, "
    "TipVenda = :TipVenda, TipoBilh = :TipoBilh, SitBilh = :SitBilh, Tarifa = :Tarifa, Seguro = :Seguro, "
    "TaxaEmb = :TaxaEmb, Pedagio = :Pedagio, Balsa = :Balsa, ExcBag = :ExcBag, Operador = :Operador, "
    "OperConf = :OperConf, OpDigit = :OpDigit, ModRmd = :ModRmd, SerieRmd = :SerieRmd, NumRmd = :NumRmd, "
    "Class = :Class, TipLin = :TipLin, TipoSI = :TipoSI, CatViag = :CatViag, MotViag = :MotViag, "
    "Venda = :Venda";

template <class R>
void Vincular(platform::Query& q, const R& m, bool inserir, TVersaoEmAberto versao) {
    Texto(q, "Codigo", m.Codigo);
    Texto(q, "Empresa", m.Empresa);
    Texto(q, "Bilhete", m.Bilhete);
    Texto(q, "Modelo", chaveformulario::Modelo(m.Modelo));
    Texto(q, "Serie", chaveformulario::Serie(m.Serie));
    // The second version inserts the sale day as it comes; every other write drops a zero.
    Data(q, "Venda", m.Venda, Zero(m.Venda) && !(inserir && versao.v2));
    Data(q, "Saida", m.Saida, Zero(m.Saida));
    DiaViagem(q, m.Viagem);
    Hora(q, "HorInic", m.HorInic, Zero(m.HorInic));
    Hora(q, "HorPart", m.HorPart, Zero(m.HorPart));
    // A new row leaves the empty texts of an open ticket NULL; a rewrite takes them as sent.
    auto opcional = [&](const char* nome, const std::string& v) {
        if (inserir) TextoOuNulo(q, nome, v);
        else Texto(q, nome, v);
    };
    opcional("Linha", m.Linha);
    opcional("Poltrona", m.Poltrona);
    opcional("Agencia", m.Agencia);
    opcional("Tipo", m.Tipo);
    opcional("CatViag", m.CatViag);
    opcional("OperConf", m.OpConfir);
    // No typist: no typing operator (and, on a rewrite, no typing day either).
    TextoOuNulo(q, "OpDigit", m.OpDigit);
    Texto(q, "CodLin", m.CodLin);
    Texto(q, "Sentido", m.Sentido);
    Texto(q, "Categ", m.Categ);
    Texto(q, "CodOrig", m.CodOrig);
    Texto(q, "CodDes", m.CodDes);
    Texto(q, "CodEmb", m.CodEmb);
    Texto(q, "Desemb", m.Desemb);
    Texto(q, "CodAgExt", m.CodAgExt);
    Texto(q, "CodOAg", m.CodOAg);
    Texto(q, "NomePass", m.NomePass);
    Texto(q, "NumDoc", m.NumDoc);
    Texto(q, "OrgExp", m.OrgExp);
    Texto(q, "Fone", m.Fone);
    q.ParamByName("Desconto").SetAsCurrency(m.Desconto);
    Texto(q, "NumReq", m.NumReq);
    Texto(q, "OExpReq", m.OExpReq);
    Texto(q, "CidOri", m.CidOri);
    q.ParamByName("Acres").SetAsCurrency(m.Acres);
    Texto(q, "TipVenda", inserir && m.TipVenda.empty() ? std::string("1") : m.TipVenda);
    Texto(q, "TipoBilh", m.TipoBilh);
    Texto(q, "SitBilh", m.SitBilh);
    q.ParamByName("Tarifa").SetAsCurrency(m.Tarifa);
    q.ParamByName("Seguro").SetAsCurrency(m.Seguro);
    q.ParamByName("TaxaEmb").SetAsCurrency(m.TaxaEmb);
    q.ParamByName("Pedagio").SetAsCurrency(m.Pedagio);
    q.ParamByName("Balsa").SetAsCurrency(m.Balsa);
    q.ParamByName("ExcBag").SetAsCurrency(m.ExcBag);
    Texto(q, "Operador", m.Operador);
    Texto(q, "ModRmd", m.ModRMD);
    Texto(q, "SerieRmd", m.SerieRMD);
    Texto(q, "NumRmd", m.NumRMD);
    Texto(q, "Class", m.Classe);
    Texto(q, "TipLin", m.TipLin);
    Texto(q, "TipoSI", m.TipoSI);
    q.ParamByName("MotViag").SetAsInteger(m.MotViag);
}

// The printed form's stock row, by the company that sells it (NULL when the stock does not
// know the form: the item still ties the ticket to its sale).
void GravarItemEmAberto(platform::Connection* c, int32_t venda, int32_t passagem, const std::string& empresa,
                        const std::string& modelo, const std::string& serie, int32_t numero) {
    platform::Query q(c);
    q.SetSQL("INSERT INTO VendaItem (Venda_Id, MSGPA50_Id, ProdutoIndividual_Id) VALUES (:V, :P, "
             "(SELECT ProdutoIndividual.Id FROM ProdutoIndividual "
             "JOIN Produto ON Produto.Id = ProdutoIndividual.Produto_Id "
             "JOIN ProdutoImpresso ON ProdutoImpresso.Produto_Id = Produto.Id "
             "JOIN ModeloImpresso ON ModeloImpresso.Id = ProdutoImpresso.ModeloImpresso_Id "
             "JOIN SerieImpresso ON SerieImpresso.Id = ProdutoImpresso.SerieImpresso_Id "
             "JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Produto.Pessoa_Id_Empresa "
             "WHERE PessoaEmpresa.Codigo = :E AND ModeloImpresso.Codigo = :M AND SerieImpresso.Codigo = :S "
             "AND ProdutoIndividual.Numero = :N ORDER BY ProdutoIndividual.Id LIMIT 1))");
    q.ParamByName("V").SetAsInteger(venda);
    q.ParamByName("P").SetAsInteger(passagem);
    q.ParamByName("E").SetAsString(empresa);
    q.ParamByName("M").SetAsString(platform::Trim(modelo));
    q.ParamByName("S").SetAsString(platform::Trim(serie));
    q.ParamByName("N").SetAsInteger(numero);
    q.ExecSQL();
}

// One net-discount row per ticket: a rewrite of the ticket updates the row it already has.
void GravarDescontoLiquidoEmAberto(platform::Connection* c, int32_t passagem, Currency valor) {
    platform::Query q(c);
    q.SetSQL("SELECT Id FROM DaROD.DescontoLiquido WHERE MSGPA50_Id = :P ORDER BY Id LIMIT 1 FOR UPDATE");
    q.ParamByName("P").SetAsInteger(passagem);
    q.Open();
    platform::Query w(c);
    if (q.Eof()) {
        w.SetSQL("INSERT INTO DaROD.DescontoLiquido (ValorDesconto, MSGPA50_Id) VALUES (:V, :P)");
        w.ParamByName("P").SetAsInteger(passagem);
    } else {
        w.SetSQL("UPDATE DaROD.DescontoLiquido SET ValorDesconto = :V WHERE Id = :Id");
        w.ParamByName("Id").SetAsInteger(q.Fields(0).AsInteger());
    }
    w.ParamByName("V").SetAsCurrency(valor);
    w.ExecSQL();
}

constexpr const char* kMsgEmitenteOutraAgencia =
    "Operação recusada: a agência emitente da passagem não é a agência da sessão.";

// The issuing agency the record writes (CodAgExt) decides whose the ticket is. On a TCP
// session it is the principal's own agency, or the issuing agency of the record's sale when
// the principal's agency asked that sale of it (a sale for another agency); a rewrite may
// also keep the agency the ticket already has.
void VerificarEmitenteEmAberto(platform::Connection* c, const std::string& CodAgExt, int32_t Venda_Id,
                               int32_t Passagem_Id) {
    if (!SessaoVinculadaAoPrincipal()) return;
    const auto principal = PrincipalAtual();
    if (!principal) throw platform::Exception(kMsgSessaoNaoAutenticada);
    const std::string codigo = platform::Trim(CodAgExt);
    if (!codigo.empty() && codigo == platform::Trim(principal->Seccionamento_Codigo)) return;
    platform::Query q(c);
    q.SetSQL("SELECT 1 FROM DaROD.MSGPA50 WHERE Id = :P AND TRIM(CodAgExt) = :C "
             "UNION ALL SELECT 1 FROM VRK.Venda JOIN VRK.Seccionamento ON Seccionamento.Id = Venda.Seccionamento_Id "
             "WHERE Venda.Id = :V AND Venda.Seccionamento_Id_Solicitante = :A AND TRIM(Seccionamento.Codigo) = :C");
    q.ParamByName("P").SetAsInteger(Passagem_Id);
    q.ParamByName("C").SetAsString(codigo);
    q.ParamByName("V").SetAsInteger(Venda_Id);
    q.ParamByName("A").SetAsInteger(principal->Seccionamento_Id);
    q.Open();
    if (q.IsEmpty()) throw platform::Exception(kMsgEmitenteOutraAgencia);
}

// A cancelled or refunded ticket stays so: a rewrite would bring back a ticket whose money
// went back (or whose seat is another's). Read under the row's lock, so a refund confirmed
// meanwhile is seen.
void RecusarPassagemEncerradaEmAberto(platform::Connection* c, int32_t Passagem_Id) {
    platform::escritas::Verificado(platform::rpc::rule::State);
    platform::Query q(c);
    q.SetSQL("SELECT IFNULL(SitBilh, '') AS SitBilh, EXISTS (SELECT 1 FROM VRK.DevolucaoPassagemItem DI JOIN "
             "VRK.DevolucaoPassagem D ON D.Id = DI.DevolucaoPassagem_Id WHERE DI.MSGPA50_Id = P.Id AND D.Confirmada = 1 "
             "AND NOT EXISTS (SELECT 1 FROM VRK.DevolucaoPassagemCancel X WHERE X.DevolucaoPassagem_Id = D.Id)) AS Devolvida "
             "FROM DaROD.MSGPA50 P WHERE P.Id = :Id FOR UPDATE");
    q.ParamByName("Id").SetAsInteger(Passagem_Id);
    q.Open();
    if (q.IsEmpty()) return;
    const std::string situacao = q.FieldByName("SitBilh").AsString();
    if (situacao == "C" || situacao == "D" || q.FieldByName("Devolvida").AsInteger() != 0)
        throw platform::Exception("A passagem " + std::to_string(Passagem_Id) + " está " +
                                  (situacao == "C" ? "cancelada" : "devolvida") + ": não pode ser regravada.");
}

// The checks before anything is written: the ticket the record names by id or (second
// version) by form number, whose it is, the sale and issuing agency, the record's values,
// the seat under the seat guard and the form.
template <class R>
void ChecarEmAberto(platform::Connection* c, R& m, TVersaoEmAberto versao) {
    if (versao.v2) {
        // The record's number as the ticket row holds it (written as it came).
        if (const int32_t existente = chaveformulario::IdPassagem(
                c, "Codigo", m.Codigo, chaveformulario::Modelo(m.Modelo), chaveformulario::Serie(m.Serie), m.Bilhete,
                chaveformulario::TQual::Primeira))
            m.Id = existente;
    }
    // Rewriting a ticket, named by id or by form number, is for its own agency only.
    if (m.Id != 0) VerificarPassagemDoPrincipal(*c, m.Id);
    if (m.Id != 0) RecusarPassagemEncerradaEmAberto(c, m.Id);
    // The sale the new ticket joins is the principal's agency's (or asked by it).
    if (m.Venda_Id != 0) VerificarVendaGravavelDoPrincipal(*c, m.Venda_Id);
    VerificarEmitenteEmAberto(c, m.CodAgExt, m.Venda_Id, m.Id);
    vendasoperador::RecusarRegistroInvalido(m, c);
    // A record that names a seat of a departure writes that seat: it takes the seat as every
    // other route does.
    vendasoperador::GuardarEVerificarPoltrona(c, m.CodLin, m.Sentido, m.Saida, m.HorInic, m.Poltrona, m.CodEmb,
                                              m.Desemb, m.CodAgExt, m.Operador, m.Id);
    vendasoperador::VerificarFormularioLivre(m.Codigo, m.Modelo, m.Serie, m.Bilhete, m.Id, c);
}

// The named ticket rewritten with the record, and its history.
template <class R>
void RegravarEmAberto(platform::Connection* c, TServicoApoioGravacao& reserva, const R& m, const std::string& historico,
                      int32_t& MSGPA50_Id, TVersaoEmAberto versao) {
    // Its cash entry, if a movement holds it, follows the record's prices.
    const std::optional<Currency> noCaixa = movimentosvenda::ValorDaEntradaNoCaixa(*c, m.Id);
    platform::Query q(c);
    std::string sql = "UPDATE DaROD.MSGPA50 SET ";
    sql += kColunasComuns;
    if (!versao.v2) sql += ", Hora = :Hora, DataDigit = :DataDigit";
    sql += " WHERE Id = :Id";
    q.SetSQL(sql);
    Vincular(q, m, false, versao);
    if (!versao.v2) {
        Hora(q, "Hora", reserva.DataHoraBanco(), false);
        Data(q, "DataDigit", m.DataDigit, m.OpDigit.empty() || Zero(m.DataDigit));
    }
    q.ParamByName("Id").SetAsInteger(m.Id);
    try {
        q.ExecSQL();
    } catch (const std::exception& e) {
        if (versao.v2 || platform::IsLockConflict(e)) throw;
        throw platform::Exception("Erro ao atualizar passagem " + platform::MessageOf(e));
    }
    movimentosvenda::MoverEntradaNoCaixa(*c, m.Id, noCaixa);
    if (versao.v2) MSGPA50_Id = m.Id;
    dadosreferencia::GravarHistoricoPassagem(m.Id, historico, c);
}

// The second version's complement of a new ticket.
void GravarComplementoEmAberto(TServicoPassagem& passagem, TServicoApoioGravacao& reserva, const TMSGPA50_v2& m,
                               platform::Connection* c) {
    TMSGPA50Complemento k;
    k.MSGPA50_Id = m.Id;
    k.Desconto_Id = m.Desconto_Id;
    k.TarifaReal = m.TarifaReal;
    k.TarifaPromocional = m.TarifaPromocional;
    k.TarifaTipo = m.TarifaTipo;
    k.ValorTotalPago = m.ValorTotalPago;
    k.DescontoValor = m.DescontoValor;
    k.DescontoPercentagem = m.DescontoPercentagem;
    k.DescontoMsgPassagem = m.DescontoMsgPassagem;
    k.DescontoBeneficio = m.DescontoBeneficio;
    k.ICMSValor = m.ICMSValor;
    k.OutrosTributosValor = m.OutrosTributosValor;
    k.Pessoa_Id = m.Pessoa_Id;
    k.IDAmigo = m.IDAmigo;
    k.Origem_Codigo = m.CodOrig;
    k.Destino_Codigo = m.CodDes;
    k.Seccionamento_UF_ICMS = reserva.SeccionamentoUFSigla(m.CodEmb);
    passagem.GravarMSGP50Complemento(k, c);
}

// A new ticket from the record: the row, its complement and history, the form marked used
// and the sale's item. Its id.
template <class R>
int32_t InserirEmAberto(platform::Connection* c, TServicoImpressos& impressos, TServicoPassagem& passagem,
                        TServicoApoioGravacao& reserva, R& m, const std::string& historico, int32_t& MSGPA50_Id,
                        TVersaoEmAberto versao) {
    platform::Query q(c);
    std::string sql = "INSERT INTO DaROD.MSGPA50 SET ";
    sql += kColunasComuns;
    sql += ", OperResv = :OperResv, ";
    sql += versao.v2 ? "DataDigit = CURRENT_DATE, Hora = CURRENT_TIME" : "DataDigit = :DataDigit, Hora = :Hora";
    q.SetSQL(sql);
    Vincular(q, m, true, versao);
    TextoOuNulo(q, "OperResv", m.OpResv);
    if (!versao.v2) {
        Data(q, "DataDigit", reserva.DataHoraBanco(), false);
        Hora(q, "Hora", m.Hora, false);
    }
    try {
        q.ExecSQL();
    } catch (const std::exception& e) {
        if (versao.v2 || platform::IsLockConflict(e)) throw;
        throw platform::Exception("Erro ao inserir passagem " + platform::MessageOf(e));
    }
    m.Id = MSGPA50_Id = int32_t(c->LastInsertId());
    if constexpr (std::is_same_v<R, TMSGPA50_v2>) GravarComplementoEmAberto(passagem, reserva, m, c);
    dadosreferencia::GravarHistoricoPassagem(m.Id, historico, c);
    // The form belongs to the company that sells it, whatever company runs the line.
    if (!platform::SameText(m.Empresa, m.Codigo)) m.Empresa = m.Codigo;
    const int32_t numero = platform::StrToIntDef(platform::Trim(m.Bilhete), 0);
    if (platform::UpperCase(m.Modelo.substr(0, 3)) != "ECF") {
        impressos.MarcarImpressoComoUtilizado(m.Empresa, m.Modelo, m.Serie, numero, c);
        if (m.Venda_Id != 0) GravarItemEmAberto(c, m.Venda_Id, m.Id, m.Empresa, m.Modelo, m.Serie, numero);
    }
    return m.Id;
}

// The record's discount rows (and the second version's net discount).
template <class R>
void GravarDescontosEmAberto(platform::Connection* c, TServicoPassagem& passagem, TEventoSeccionamento evento, const R& m,
                             TVersaoEmAberto versao) {
    passagem.DescontoPassagem(versao.v2 ? m.Codigo : m.Empresa, m.Modelo, m.Serie, m.Bilhete,
                              versao.v2 ? m.CodAgExt : m.CodOAg, m.Operador, m.NomePass, m.Fone,
                              evento.Seccionamento_DataHora(m.Agencia), true, m.DescontoRecurso.ToDouble(),
                              m.DescontoEfetivo.ToDouble(), m.DescontoAutorizado.ToDouble(), 0,
                              (versao.v2 ? m.DescontoAutorizado : m.DescontoCupomDesconto).ToDouble(),
                              versao.v2 ? m.CupomDesconto : std::string());
    if constexpr (std::is_same_v<R, TMSGPA50_v2>) {
        if (m.TarifaTipo == "Líquida" && m.DescontoValor > Currency()) GravarDescontoLiquidoEmAberto(c, m.Id, m.DescontoValor);
    }
}

template <class R>
void GravarEmAberto(TServicoImpressos impressos, TServicoPassagem passagem, TServicoApoioGravacao reserva,
                    TEventoSeccionamento evento, R m, const TSessao& sessao, int32_t& MSGPA50_Id, TVersaoEmAberto versao) {
    try {
        VerificarPrincipalSessao(sessao);
        platform::Connection* c = VelumarServidor->ConexaoMysqlGravacao();
        // A round lost to another session's lock starts again from the record as it came
        // (a lost round gave it the id of a row its rollback removed), each round reading
        // what others committed.
        const R recebido = m;
        const int32_t idRecebido = MSGPA50_Id;
        vendastransacao::EmTransacaoLeituraConfirmada(*c, "ConfirmarPassagemEmAberto", [&](platform::Connection&) {
            m = recebido;
            MSGPA50_Id = idRecebido;
            ChecarEmAberto(c, m, versao);
            const std::string historico =
                "Operação.....: Venda de passagem em aberto\r\nData e hora..: " +
                platform::DateTimeToStr(reserva.DataHoraBanco()) + " ( Servidor ) \r\nSeccionamento: " +
                sessao.Seccionamento_Codigo + " - " + sessao.Seccionamento_Nome + "\r\nUsuário......: " +
                sessao.Funcionario_CodigoSAT + " - " + sessao.Funcionario_NomeUsual + "\r\n";
            int32_t novaPassagem = 0;
            if (m.Id != 0) RegravarEmAberto(c, reserva, m, historico, MSGPA50_Id, versao);
            else novaPassagem = InserirEmAberto(c, impressos, passagem, reserva, m, historico, MSGPA50_Id, versao);
            GravarDescontosEmAberto(c, passagem, evento, m, versao);
            movimentosvenda::LancarPassagemVendidaNoCaixa(*c, sessao.Seccionamento_Codigo, sessao.Seccionamento_Id,
                                                          sessao.Usuario_Id, novaPassagem);
        });
    } catch (const std::exception& e) {
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception("4174 ConfirmarPassagemEmAberto - " + platform::MessageOf(e) + " " +
                                  platform::ClassNameOf(e));
    }
}

}  // namespace

void TGravacaoVenda::PublishEmAberto(platform::rpc::MethodTable<TSMVendas>& table) {
    namespace rule = platform::rpc::rule;
    constexpr const char* kRegraEmAberto =
        "the TSessao must be the principal's; a ticket rewritten by id or by form number must be "
        "the principal's; the sale named is the principal's agency's (or asked by it); the issuing "
        "agency written is the principal's, the agency a sale asked by the principal's agency is "
        "issued by, or on a rewrite the ticket's own; seats and forms are taken under their guards; "
        "where agents keep cash sessions, a new ticket goes once into the agent's open cash and "
        "without one the sale is refused";
    using platform::rpc::Out;
    auto t = table.Service<&TSMVendas::GravacaoVenda>();
    t.Publish("ConfirmarPassagemEmAberto", &TGravacaoVenda::ConfirmarPassagemEmAberto,
              {"pMSGP50", "pSessao", Out("MSGPA50_Id")})
        .Writes(rule::Owner | rule::State, kRegraEmAberto);
    t.Publish("ConfirmarPassagemEmAberto_v2", &TGravacaoVenda::ConfirmarPassagemEmAberto_v2,
              {"pMSGP50", "pSessao", Out("MSGPA50_Id")})
        .Writes(rule::Owner | rule::State, kRegraEmAberto);
}

void TGravacaoVenda::ConfirmarPassagemEmAberto(const TMSGPA50& pMSGP50, const TSessao& pSessao, int32_t& MSGPA50_Id) {
    GravarEmAberto(ServicoImpressos(), ServicoPassagem(), ServicoApoioGravacao(), Precificacao().Seccionamento, pMSGP50, pSessao, MSGPA50_Id,
                   TVersaoEmAberto{false});
}

void TGravacaoVenda::ConfirmarPassagemEmAberto_v2(const TMSGPA50_v2& pMSGP50, const TSessao& pSessao,
                                                  int32_t& MSGPA50_Id) {
    GravarEmAberto(ServicoImpressos(), ServicoPassagem(), ServicoApoioGravacao(), Precificacao().Seccionamento, pMSGP50, pSessao, MSGPA50_Id,
                   TVersaoEmAberto{true});
}
