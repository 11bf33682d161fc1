// uGravacaoVendaFast: the fast recording route. The point of sale hands over the priced ticket
// rows of an open sale; each row becomes a new ticket (row, complement, components, toll,
// discounts, sale item and the side records the row asks for) or rewrites the ticket its
// form already has, and after the last row the child and companion links are made. The
// whole call is one transaction on the session's write connection: a failure anywhere
// leaves nothing of it and answers False with the reason in Msg.
//
// Two clients recording one seat, on this route or any other, are serialised by the one
// seat guard (KaGuardaPoltrona.h) taken before the seat check and held to the end of the
// transaction, which reads committed rows: the second one's seat check sees the first
// one's ticket.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/KaDBClient.h"
#include "base/KaNumbers.h"
#include "base/KaUtils.h"
#include "base/uClassDetalhePassagem.h"
#include "base/uClassHistoricoPassagem.h"
#include "base/uTipo_Passagem.h"
#include "base/uTipo_Sessao.h"
#include "base/uUtil.h"
#include "host/uParametro.h"
#include "host/uDonoVenda.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "host/uSMPrincipal.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/EscritasVistas.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/packet/DataPacket.h"
#include "pricing/uCupomGravacao.h"
#include "pricing/uSMEvento.h"
#include "pricing/uSMPrecificacao.h"
#include "pricing/uSMTarifa.h"
#include "sales/confirmation/uServicoImpressos.h"
#include "sales/confirmation/uServicoPoltronas.h"
#include "sales/confirmation/uServicoVerificacoes.h"
#include "sales/recording/uVendasOperador.h"
#include "sales/recording/uConsultasVenda.h"
#include "sales/recording/uGravacaoVenda.h"
#include "sales/recording/uMemoriaGravacao.h"
#include "sales/recording/uServicoItens.h"
#include "sales/recording/uServicoPassagem.h"
#include "sales/recording/uServicoApoioGravacao.h"
#include "sales/recording/uServicoVouchers.h"
#include "sales/uSMVendas.h"
#include "sales/uVendasTransacao.h"
#include "schedules/KaGuardaPoltrona.h"
#include "schedules/uSMHorarios.h"
#include "host/uDadosReferencia.h"
#include "sales/queries/uConsultasRegrasVenda.h"
#include "sales/recording/uMovimentosVenda.h"

namespace {

using platform::Currency;
using platform::TDateTime;

const char* const kComponenteAVista = "Desconto à vista";

std::string Campo(platform::DataSet& d, const char* nome) {
    platform::Field* f = d.FindField(nome);
    return f && !f->IsNull() ? f->AsString() : std::string();
}
// A column every step that reads it needs: a missing one fails with the dataset's text.
Currency Valor(platform::DataSet& d, const char* nome) {
    platform::Field& f = d.FieldByName(nome);
    return f.IsNull() ? Currency() : f.AsCurrency();
}
int32_t Inteiro(platform::DataSet& d, const char* nome) {
    platform::Field& f = d.FieldByName(nome);
    return f.IsNull() ? 0 : f.AsInteger();
}
bool Logico(platform::DataSet& d, const char* nome) {
    platform::Field& f = d.FieldByName(nome);
    return !f.IsNull() && f.AsBoolean();
}
bool Tem(platform::DataSet& d, const char* nome) { return d.FindField(nome) != nullptr; }
// An optional Boolean column: false when the packet lacks it.
bool LogicoOpcional(platform::DataSet& d, const char* nome) {
    platform::Field* f = d.FindField(nome);
    return f && !f->IsNull() && f->AsBoolean();
}

Currency Centavo(Currency v) { return RoundTo(v, -2); }
Currency Arredondar2(Currency v) { return Currency::FromDouble(double(RoundDecimals(v.ToDouble(), 2))); }

std::string Modelo10(const std::string& m) { return PadLeft(platform::Trim(m), 10, U' '); }
std::string Serie5(const std::string& s) { return PadLeft(platform::Trim(s), 5, U' '); }
std::string Numero10(const std::string& n) { return PadLeft(platform::Trim(n), 10, U'0'); }

std::string Prefixo3(const std::string& modelo) { return platform::UpperCase(platform::Trim(modelo)).substr(0, 3); }

std::string Poltrona2(platform::DataSet& d) {
    platform::Field& f = d.FieldByName("Poltrona");
    if (f.IsNull()) return "00";
    return PadLeft(std::to_string(platform::StrToIntDef(platform::Trim(f.AsString()), 0)), 2, U'0');
}

int32_t IdPorChave(platform::Connection* c, const char* coluna, const std::string& empresa,
                   const std::string& modelo, const std::string& serie, const std::string& numero) {
    platform::Query q(c);
    q.SetSQL(std::string("SELECT Id FROM DaROD.MSGPA50 WHERE ") + coluna +
             " = :Empresa AND Modelo = :Modelo AND Serie = :Serie AND Bilhete = :Bilhete ORDER BY Id LIMIT 1");
    q.ParamByName("Empresa").SetAsString(empresa);
    q.ParamByName("Modelo").SetAsString(Modelo10(modelo));
    q.ParamByName("Serie").SetAsString(Serie5(serie));
    q.ParamByName("Bilhete").SetAsString(Numero10(numero));
    q.Open();
    return q.Eof() ? 0 : q.Fields(0).AsInteger();
}

bool Existe(platform::Connection* c, const std::string& sql, const std::vector<std::pair<const char*, int32_t>>& p) {
    platform::Query q(c);
    q.SetSQL(sql);
    for (const auto& [n, v] : p) q.ParamByName(n).SetAsInteger(v);
    q.Open();
    return !q.Eof();
}

std::string UFDoSeccionamento(platform::Connection* c, const std::string& codigo) {
    return TServicoApoioGravacao::UFNaGravacao(*c, codigo);
}

// What one call keeps from row to row.
struct TEstadoFast {
    platform::Connection* c = nullptr;
    const TSessao* sessao = nullptr;
    int32_t venda = 0;
    TDateTime dataHoraAgencia;
    int32_t vendaTrecho = 0;
    int32_t titularPasse = 0;
    int32_t acompanhantePasse = 0;
    bool temTrechoATrecho = false;
};

}  // namespace

void TGravacaoVenda::PublishFast(platform::rpc::MethodTable<TSMVendas>& table) {
    namespace rule = platform::rpc::rule;
    using platform::rpc::Out;
    auto t = table.Service<&TSMVendas::GravacaoVenda>();
    t.Publish("ConfirmarPassagemFast", &TGravacaoVenda::ConfirmarPassagemFast,
              {"Passagem", "Sessao", "FVenda_Id", Out("Msg"), Out("pVenda_Id"), Out("pPassagem_Id"),
               "pSeccionamentoUFEmiteBPe"})
        .Writes(rule::Owner | rule::State,
                "the recording's TSessao must be the principal's, its agency code and employee code "
                "included, and the sale named must be the principal's agency's (or asked by it); seats are "
                "taken under the seat guard; where agents keep cash sessions, the sold ticket goes once into "
                "the agent's open cash and without one the sale is refused");
    t.Publish("ReduzirTarifaPassagem", &TGravacaoVenda::ReduzirTarifaPassagem, {"pPassagem_Id", "pPercentual"})
        .Writes(rule::Owner,
                "the ticket must be the principal's (its issuing agency or its sale's agency); the "
                "reduction stays within 0 to 100 %");
}

void TGravacaoVenda::ReduzirTarifaPassagem(int32_t pPassagem_Id, Currency pPercentual) {
    // A reduction outside 0-100 % would make a negative fare or raise it.
    if (pPercentual < Currency() || pPercentual > Currency::FromDouble(100))
        throw platform::Exception("Percentual de redução inválido: informe um valor entre 0 e 100.");
    platform::Connection* c = VelumarServidor->ConexaoMysqlGravacao();
    VerificarPassagemDoPrincipal(*c, pPassagem_Id);
    platform::Transaction t(*c);
    Currency tarifa;
    {
        platform::Query q(c);
        q.SetSQL("SELECT Tarifa FROM DaROD.MSGPA50 WHERE Id = :Id FOR UPDATE");
        q.ParamByName("Id").SetAsInteger(pPassagem_Id);
        q.Open();
        if (!q.Eof() && !q.Fields(0).IsNull()) tarifa = q.Fields(0).AsCurrency();
    }
    const Currency desconto = Arredondar2(Currency::FromDouble(pPercentual.ToDouble() / 100.0 * tarifa.ToDouble()));
    platform::Query q(c);
    q.SetSQL("UPDATE DaROD.MSGPA50 SET Tarifa = Tarifa - :ValorDesconto WHERE Id = :Passagem_Id");
    q.ParamByName("ValorDesconto").SetAsCurrency(desconto);
    q.ParamByName("Passagem_Id").SetAsInteger(pPassagem_Id);
    q.ExecSQL();
    q.SetSQL("UPDATE DaROD.MSGPA50Complemento SET DescontoValor = IFNULL(DescontoValor, 0) + :D, "
             "TarifaPromocional = IF(IFNULL(TarifaPromocional, 0) = 0, IFNULL(TarifaReal, 0) - :D2, "
             "TarifaPromocional - :D3), ValorTotalPago = IFNULL(ValorTotalPago, 0) - :D4, "
             "DescontoPercentagem = IFNULL(DescontoPercentagem, 0) + :P WHERE MSGPA50_Id = :Id");
    for (const char* n : {"D", "D2", "D3", "D4"}) q.ParamByName(n).SetAsCurrency(desconto);
    q.ParamByName("P").SetAsCurrency(pPercentual);
    q.ParamByName("Id").SetAsInteger(pPassagem_Id);
    q.ExecSQL();
    ServicoPassagem().GravarMSGPA50Componente(pPassagem_Id, desconto, kComponenteAVista, pPercentual);
    t.Commit();
}

namespace {

// The complement of ticket T from the row and the record (new or as stored).
void GravarComplementoFast(TServicoPassagem passagem, TServicoApoioGravacao reserva, platform::DataSet& d,
                           const TMSGPA50& r, int32_t T, platform::Connection* c) {
    TMSGPA50Complemento k;
    k.MSGPA50_Id = T;
    k.Viagem_Id = Inteiro(d, "Viagem_Id");
    const std::string tipoBPe = LembrarNaGravacao("tipobpe\x1f" + r.TipoBilh, [&] {
        platform::Query q(c);
        q.SetSQL("SELECT TipoDescontoBPe FROM TipoBilhete WHERE Codigo = :Codigo LIMIT 1");
        q.ParamByName("Codigo").SetAsString(r.TipoBilh);
        q.Open();
        return !q.Eof() && !q.Fields(0).IsNull() ? q.Fields(0).AsString() : std::string();
    });
    const auto em = [](const std::string& s, std::initializer_list<const char*> l) {
        for (const char* x : l)
            if (s == x) return true;
        return false;
    };
    const bool bpeBeneficio = em(tipoBPe, {"04", "05", "10", "02"});
    const Currency gravar = Valor(d, "TarifaGravar");
    const std::string tarifaTipo = Campo(d, "TarifaTipo");
    k.ValorTotalPago = Valor(d, "Total");
    k.Desconto_Id = Inteiro(d, "Desconto_Id");
    if ((em(r.TipoBilh, {"11", "10", "18", "22"}) || bpeBeneficio) && gravar != Currency()) {
        k.TarifaReal = Centavo(gravar * int64_t(2));
        k.TarifaPromocional = k.DescontoValor = k.DescontoBeneficio = Centavo(gravar);
        k.TarifaTipo = tarifaTipo.empty() ? "Líquida" : tarifaTipo;
        const bool idoso = r.Tipo == "5";
        k.DescontoMsgPassagem = idoso ? "Melhor idade" : "Parcial";
        k.DescontoPercentagem = Currency::FromDouble(idoso ? 40 : 50);
    } else if ((em(r.TipoBilh, {"11", "10", "16", "26", "06", "08", "09", "05", "17"}) || bpeBeneficio) &&
               gravar == Currency()) {
        k.TarifaReal = k.TarifaPromocional = k.DescontoValor = k.DescontoBeneficio = Valor(d, "TarifaReal");
        k.TarifaTipo = tarifaTipo.empty() ? "Líquida" : tarifaTipo;
        k.DescontoMsgPassagem = "Gratuidade";
        k.DescontoPercentagem = Currency::FromDouble(100);
    } else {
        const Currency real = Valor(d, "TarifaReal");
        k.TarifaReal = real != Currency() ? real : Valor(d, "TarifaPromocional") + Valor(d, "DescontoValor");
        k.TarifaPromocional = Valor(d, "TarifaPromocional");
        k.TarifaTipo = tarifaTipo;
        if (k.TarifaPromocional != k.TarifaReal) {
            k.DescontoValor = Valor(d, "DescontoValor");
            k.DescontoPercentagem = Valor(d, "DescontoPercentagem");
            k.DescontoMsgPassagem = Campo(d, "DescontoMsgPassagem");
            k.DescontoBeneficio = Valor(d, "DescontoBeneficio");
        }
    }
    k.Pessoa_Id = Inteiro(d, "Pessoa_Id");
    k.IDAmigo = Campo(d, "IDAmigo");
    k.Passageiro_Id = Inteiro(d, "Passageiro_Id");
    k.Origem_Codigo = Campo(d, "Origem_Codigo");
    k.Destino_Codigo = Campo(d, "Destino_Codigo");
    k.Seccionamento_UF_ICMS = reserva.SeccionamentoUFSigla(Campo(d, "Embarque_Codigo"));
    if (platform::Field* f = d.FindField("Passageiro_DataNascimento"); f && !f->IsNull())
        k.PassageiroDataNascimento = platform::DateOf(f->AsDateTime());
    // ICMS and the other taxes are computed by the complement writer from the stretch.
    passagem.GravarMSGP50Complemento(k, c);
}

// The net discount of ticket T: one row per ticket (a second write updates it), and the
// coupon's use by the newest coupon of that text.
void GravarDescontoLiquidoFast(platform::DataSet& d, int32_t T, platform::Connection* c) {
    const Currency V = Valor(d, "DescontoLiquido");
    platform::Query q(c);
    q.SetSQL("UPDATE DaROD.DescontoLiquido SET ValorDesconto = :V WHERE MSGPA50_Id = :T");
    q.ParamByName("V").SetAsCurrency(V);
    q.ParamByName("T").SetAsInteger(T);
    if (!Existe(c, "SELECT Id FROM DaROD.DescontoLiquido WHERE MSGPA50_Id = :T LIMIT 1", {{"T", T}})) {
        q.SetSQL("INSERT INTO DaROD.DescontoLiquido (ValorDesconto, MSGPA50_Id) VALUES (:V, :T)");
        q.ParamByName("V").SetAsCurrency(V);
        q.ParamByName("T").SetAsInteger(T);
        q.ExecSQL();
        VelumarServidor->InserirLog("Desconto limite adicionado ao bilhete id " + std::to_string(T));
    } else {
        q.ExecSQL();
    }
    const std::string C = Campo(d, "CupomDesconto");
    if (C.empty()) return;
    ConferirCupomNaGravacao(*c, C, T, V);
    platform::Query k(c);
    k.SetSQL("SELECT MAX(Id) FROM VRK.CupomDesconto WHERE Cupom = :C");
    k.ParamByName("C").SetAsString(C);
    k.Open();
    const int32_t cupom = k.Fields(0).IsNull() ? 0 : k.Fields(0).AsInteger();
    if (Existe(c, "SELECT Id FROM VRK.CupomDescontoItem WHERE MSGPA50_Id = :T AND CupomDesconto_Id = :C LIMIT 1",
               {{"T", T}, {"C", cupom}})) {
        q.SetSQL("UPDATE VRK.CupomDescontoItem SET Valor = :V WHERE MSGPA50_Id = :T AND CupomDesconto_Id = :C");
    } else {
        q.SetSQL("INSERT INTO VRK.CupomDescontoItem (CupomDesconto_Id, MSGPA50_Id, DataHoraRegistro, Valor) "
                 "VALUES (:C, :T, CURRENT_TIMESTAMP, :V)");
    }
    q.ParamByName("V").SetAsCurrency(V);
    q.ParamByName("T").SetAsInteger(T);
    q.ParamByName("C").SetAsInteger(cupom);
    q.ExecSQL();
}

void GravarIntermediacaoFast(const std::function<void(const std::string&, const std::string&)>& Log, TSMEvento* evento,
                             platform::DataSet& d, const TEstadoFast& e, int32_t I, Currency base) {
    const std::string agencia = e.sessao->Seccionamento_Codigo;
    const std::string tipo = platform::UpperCase(evento->VerificarIntermediacaoTipoTrecho(agencia));
    const bool iguais = UFDoSeccionamento(e.c, Campo(d, "Origem_Codigo")) ==
                        UFDoSeccionamento(e.c, Campo(d, "Destino_Codigo"));
    const bool aplica = tipo == "FEDERAL" ? !iguais : tipo == "ESTADUAL" ? iguais : true;
    if (!aplica) return;
    const Currency tela = Valor(d, "TarifaTela");
    if (tela <= Currency()) {
        if (Campo(d, "TipoBilhete") == "01")
            Log("Bilhete do tipo normal com TarifaTela = 0 (" + std::to_string(I) + ")",
                "LogIntermediacao/" + platform::FormatDateTime("dd-mm-yy", platform::Now()) + ".txt");
        return;
    }
    const Currency perc = consultasregrasvenda::EmpresaSeccionamentoPercentualIntermediacao(*VelumarServidor->ConexaoMysqlGravacao(),
        dadosreferencia::Empresa_CodigoVoucher(*VelumarServidor->ConexaoMysqlGravacao(), agencia), agencia);
    if (perc == Currency()) return;
    const Currency valor = Centavo(Currency::FromDouble(base.ToDouble() * perc.ToDouble() / 100.0));
    const Currency liquida = Centavo(base - valor);
    if (!consultasregrasvenda::AtualizarIntermediacaoPassagem(*VelumarServidor->ConexaoMysqlGravacao(), I, liquida, valor, perc))
        throw platform::Exception("Erro ao emitir intermediação...");
}

void GravarPasseLivreFast(platform::DataSet& d, TEstadoFast& e, int32_t I) {
    const std::string tipo = platform::UpperCase(Campo(d, "TipoBilhete"));
    if (tipo != "05" && tipo != "09" && tipo != "06" && tipo != "22") return;
    const int32_t passe = Inteiro(d, "PasseLivre_Id");
    if (passe > 0) {
        platform::Query q(e.c);
        q.SetSQL("INSERT INTO PessoaPassePassagem (PessoaPasse_Id, MSGPA50_Id) VALUES (:P, :I)");
        q.ParamByName("P").SetAsInteger(passe);
        q.ParamByName("I").SetAsInteger(I);
        q.ExecSQL();
    }
    if (platform::Field* f = d.FindField("PasseLivre_Acompanhante")) {
        if (!f->IsNull() && f->AsBoolean()) e.acompanhantePasse = I;
        else e.titularPasse = I;
    }
}

// The paired sale: the outbound ticket must exist; a missing one is refused rather than
// guessed from the ids.
void GravarVendaCasadaFast(platform::DataSet& d, const TEstadoFast& e) {
    const int32_t volta = IdPorChave(e.c, "Codigo", Campo(d, "Empresa_Codigo"), Campo(d, "Bilhete_Modelo"),
                                     Campo(d, "Bilhete_Serie"), Campo(d, "Bilhete_Numero"));
    const int32_t ida = IdPorChave(e.c, "Codigo", Campo(d, "VendaCasada_Empresa"), Campo(d, "VendaCasada_Modelo"),
                                   Campo(d, "VendaCasada_Serie"), Campo(d, "VendaCasada_Bilhete"));
    if (ida == 0 || volta == 0)
        throw platform::Exception("Passagem de ida da venda casada não encontrada: " +
                                  Campo(d, "VendaCasada_Bilhete"));
    platform::Query q(e.c);
    q.SetSQL("INSERT INTO PassagemVendaCasada (Passagem_Id_Ida, Passagem_Id_Volta) VALUES (:Ida, :Volta)");
    q.ParamByName("Ida").SetAsInteger(ida);
    q.ParamByName("Volta").SetAsInteger(volta);
    q.ExecSQL();
    THistoricoPassagem h;
    h.Operacao = "Passagem venda casada";
    h.Seccionamento_Codigo = e.sessao->Seccionamento_Codigo;
    h.Seccionamento_Nome = e.sessao->Seccionamento_Nome;
    h.Usuario_CodigoSAT = e.sessao->Funcionario_CodigoSAT;
    h.Usuario_Nome = e.sessao->Funcionario_NomeUsual;
    h.Texto = "Id Ida.......: " + std::to_string(ida) + "\r\nId Volta.....: " + std::to_string(volta);
    for (int32_t id : {ida, volta}) {
        h.Passagem_Id = id;
        GravarHistoricoOperacao(*e.c, h);
    }
}

void GravarLinhaPrefixoFast(TKaClientDataSet& prefixos, int32_t I, platform::Connection* c) {
    try {
        for (prefixos.First(); !prefixos.Eof(); prefixos.Next()) {
            if (Existe(c, "SELECT Id FROM PassagemLinhaPrefixo WHERE Passagem_Id = :I LIMIT 1", {{"I", I}})) continue;
            platform::Query q(c);
            q.SetSQL("INSERT INTO PassagemLinhaPrefixo (Passagem_Id, Linha_Id, Prefixo) VALUES (:I, :L, :P)");
            q.ParamByName("I").SetAsInteger(I);
            q.ParamByName("L").SetAsInteger(prefixos.FieldByName("Linha_Id").AsInteger());
            q.ParamByName("P").SetAsString(prefixos.FieldByName("Linha_Prefixo").AsString());
            q.ExecSQL();
        }
    } catch (const std::exception& x) {
        vendastransacao::RelancarComContexto(x, "Problemas ao inserir passagem linha prefixo: ");
    }
}

void GravarVendaTrechoFast(TEstadoFast& e, int32_t origem, int32_t destino) {
    platform::Query q(e.c);
    q.SetSQL("SELECT Id FROM VendaTrecho WHERE Venda_Id = :V AND Seccionamento_Id_Origem = :O AND "
             "Seccionamento_Id_Destino = :D ORDER BY Id LIMIT 1");
    q.ParamByName("V").SetAsInteger(e.venda);
    q.ParamByName("O").SetAsInteger(origem);
    q.ParamByName("D").SetAsInteger(destino);
    q.Open();
    if (!q.Eof()) {
        e.vendaTrecho = q.Fields(0).AsInteger();
        return;
    }
    platform::Query i(e.c);
    i.SetSQL("INSERT INTO VendaTrecho (Venda_Id, Seccionamento_Id_Origem, Seccionamento_Id_Destino) "
             "VALUES (:V, :O, :D)");
    i.ParamByName("V").SetAsInteger(e.venda);
    i.ParamByName("O").SetAsInteger(origem);
    i.ParamByName("D").SetAsInteger(destino);
    i.ExecSQL();
    e.vendaTrecho = int32_t(e.c->LastInsertId());
}

void GravarFidelidadeFast(platform::DataSet& d, int32_t I, platform::Connection* c) {
    if (!Tem(d, "Fidelidade_Id") || Inteiro(d, "Fidelidade_Id") <= 0 ||
        !(Valor(d, "Fidelidade_ValorDesconto") > Currency()))
        return;
    try {
        platform::Query q(c);
        q.SetSQL("INSERT INTO FidelidadePassagem (Fidelidade_Id, MSGPA50_Id, Porcentagem, ValorDesconto) "
                 "VALUES (:F, :I, :P, :V)");
        q.ParamByName("F").SetAsInteger(Inteiro(d, "Fidelidade_Id"));
        q.ParamByName("I").SetAsInteger(I);
        q.ParamByName("P").SetAsCurrency(Valor(d, "Fidelidade_Percentual"));
        q.ParamByName("V").SetAsCurrency(Valor(d, "Fidelidade_ValorDesconto"));
        q.ExecSQL();
    } catch (const std::exception& x) {
        vendastransacao::RelancarComContexto(x, "Problemas ao inserir dados do Fidelidade passagem: ");
    }
    try {
        platform::Query q(c);
        q.SetSQL("UPDATE DaROD.MSGPA50Complemento SET DescontoValor = :V, DescontoPercentagem = :P, "
                 "DescontoMsgPassagem = :M WHERE MSGPA50_Id = :I");
        q.ParamByName("V").SetAsCurrency(Valor(d, "Fidelidade_ValorDesconto"));
        q.ParamByName("P").SetAsCurrency(Valor(d, "Fidelidade_Percentual"));
        q.ParamByName("M").SetAsString(Campo(d, "Fidelidade_Descricao"));
        q.ParamByName("I").SetAsInteger(I);
        q.ExecSQL();
    } catch (const std::exception& x) {
        vendastransacao::RelancarComContexto(x, "Problemas ao atualizar o complemento fidelidade: ");
    }
}

void GravarClasseTarifariaFast(platform::DataSet& d, const TMSGPA50& r, int32_t I, platform::Connection* c) {
    if (!Tem(d, "ClasseTarifaria_Id") || Inteiro(d, "ClasseTarifaria_Id") == 0) return;
    if (TGravacaoVenda::EhTipoBilheteGratuidade(r.TipoBilh, r.Tarifa)) return;
    if (Existe(c, "SELECT Id FROM ClasseTarifariaPassagem WHERE Passagem_Id = :I LIMIT 1", {{"I", I}})) return;
    try {
        platform::Query q(c);
        q.SetSQL("INSERT INTO ClasseTarifariaPassagem (ClasseTarifaria_Id, Passagem_Id, Tipo, Percentual, "
                 "ValorAcrescimo) VALUES (:C, :I, :T, :P, :V)");
        q.ParamByName("C").SetAsInteger(Inteiro(d, "ClasseTarifaria_Id"));
        q.ParamByName("I").SetAsInteger(I);
        q.ParamByName("T").SetAsString(Campo(d, "ClasseTarifaria_Tipo"));
        q.ParamByName("P").SetAsCurrency(Valor(d, "ClasseTarifaria_Percentual"));
        q.ParamByName("V").SetAsCurrency(Valor(d, "ClasseTarifaria_ValorAcrescimo"));
        q.ExecSQL();
    } catch (const std::exception& x) {
        vendastransacao::RelancarComContexto(x, "Problemas ao adicionar classe tarifária passagem: ");
    }
}

// The courtesy stands in for the ticket's first discount item.
void GravarCortesiaFast(platform::DataSet& d, const TMSGPA50& r, int32_t I, platform::Connection* c) {
    platform::Field* f = d.FindField("CortesiaAutorizacao_Id");
    if (!f || f->IsNull() || f->AsInteger() == 0) return;
    platform::Query q(c);
    q.SetSQL("DELETE FROM DaROD.DescontoItem WHERE Empresa = :Empresa AND Modelo = :Modelo AND Serie = :Serie "
             "AND Bilhete = :Bilhete ORDER BY Id LIMIT 1");
    q.ParamByName("Empresa").SetAsString(r.Empresa);
    q.ParamByName("Modelo").SetAsString(platform::Trim(r.Modelo));
    q.ParamByName("Serie").SetAsString(platform::Trim(r.Serie));
    q.ParamByName("Bilhete").SetAsString(r.Bilhete);
    q.ExecSQL();
    q.SetSQL("INSERT INTO CortesiaAutorizacaoPassagem (CortesiaAutorizacao_Id, MSGPA50_Id) VALUES (:A, :P)");
    q.ParamByName("A").SetAsInteger(f->AsInteger());
    q.ParamByName("P").SetAsInteger(I);
    q.ExecSQL();
}

void InserirVinculoSeFalta(platform::Connection* c, int32_t principal, int32_t vinculada, int32_t tipo) {
    if (Existe(c,
               "SELECT Id FROM PassagemVinculo WHERE Passagem_Id_Principal = :P AND Passagem_Id_Vinculada = :V "
               "AND Tipo = :T LIMIT 1",
               {{"P", principal}, {"V", vinculada}, {"T", tipo}}))
        return;
    platform::Query q(c);
    q.SetSQL("INSERT INTO PassagemVinculo (Passagem_Id_Principal, Passagem_Id_Vinculada, Tipo) VALUES (:P, :V, :T)");
    q.ParamByName("P").SetAsInteger(principal);
    q.ParamByName("V").SetAsInteger(vinculada);
    q.ParamByName("T").SetAsInteger(tipo);
    q.ExecSQL();
}

// The child tickets among the call's rows linked to the adult ticket on their seat. The
// rows' child tickets are looked up in one read (the first of each form, as one look-up per
// row found it), then linked in the rows' order.
void GravarVinculosCriancaFast(platform::DataSet& d, platform::Connection* c) {
    std::vector<std::string> chaves;
    std::string onde;
    for (d.First(); !d.Eof(); d.Next()) {
        const std::string e = Campo(d, "Bilhete_Empresa"), m = Modelo10(Campo(d, "Bilhete_Modelo")),
                          s = Serie5(Campo(d, "Bilhete_Serie")), b = Numero10(Campo(d, "Bilhete_Numero"));
        chaves.push_back(e + '\x1f' + m + '\x1f' + s + '\x1f' + b);
        onde += std::string(onde.empty() ? "" : " OR ") + "(Crianca.Empresa = " + c->QuoteString(e) +
                " AND Crianca.Modelo = " + c->QuoteString(m) + " AND Crianca.Serie = " + c->QuoteString(s) +
                " AND Crianca.Bilhete = " + c->QuoteString(b) + ")";
    }
    if (chaves.empty()) return;
    platform::Query q(c);
    q.SetSQL("SELECT Crianca.Empresa, Crianca.Modelo, Crianca.Serie, Crianca.Bilhete, Crianca.Id, (SELECT Adulto.Id "
             "FROM DaROD.MSGPA50 AS Adulto WHERE Adulto.Poltrona = "
             "Crianca.Poltrona AND Adulto.Saida = Crianca.Saida AND Adulto.CodLin = Crianca.CodLin AND "
             "Adulto.HorInic = Crianca.HorInic AND Adulto.Sentido = Crianca.Sentido AND Adulto.TipoBilh <> '08' "
             "AND Adulto.SitBilh = 'N' ORDER BY Adulto.Id LIMIT 1) AS Passagem_Id_Adulto "
             "FROM DaROD.MSGPA50 AS Crianca WHERE Crianca.TipoBilh = '08' AND (" + onde + ") ORDER BY Crianca.Id");
    q.Open();
    std::map<std::string, std::pair<int32_t, int32_t>> achadas;
    for (q.First(); !q.Eof(); q.Next()) {
        const std::string chave = q.Fields(0).AsString() + '\x1f' + q.Fields(1).AsString() + '\x1f' +
                                  q.Fields(2).AsString() + '\x1f' + q.Fields(3).AsString();
        achadas.emplace(chave, std::make_pair(int32_t(q.Fields(4).AsInteger()),
                                              q.Fields(5).IsNull() ? 0 : int32_t(q.Fields(5).AsInteger())));
    }
    for (const std::string& chave : chaves) {
        auto it = achadas.find(chave);
        if (it == achadas.end()) continue;
        const auto [crianca, adulto] = it->second;
        if (crianca > 0 && adulto > 0) InserirVinculoSeFalta(c, adulto, crianca, 2);
    }
}

// The sale items of a call's new BP-e and voucher tickets, in the order the rows wrote the
// tickets, as one statement: an item is written before anything that may read the sale's
// items (Gravar), which a plain row (LinhaSimples) does not do after its item.
struct TItensBPe {
    platform::Connection* c;
    int32_t venda;
    std::vector<int32_t> passagens;

    void Adiar(int32_t passagem) { passagens.push_back(passagem); }
    void Gravar() {
        if (passagens.empty()) return;
        std::string valores;
        for (int32_t p : passagens)
            valores += (valores.empty() ? "(" : ", (") + std::to_string(venda) + ", " + std::to_string(p) + ")";
        passagens.clear();
        c->ExecSQL("INSERT INTO VendaItemBPe (Venda_Id, MSGPA50_Id) VALUES " + valores);
    }
    // A row that takes no step that may read its sale's items: no calculation memory, net
    // discount, paired sale, free pass, courtesy, shared operation, segment sale, boarding
    // elsewhere, intermediation, insurance, cash discount, loyalty or fare class.
    static bool LinhaSimples(platform::DataSet& d, bool intermediacao) {
        const auto campo = [&](const char* n) {
            platform::Field* f = d.FindField(n);
            return f && !f->IsNull() ? f : nullptr;
        };
        const auto valor = [&](const char* n) { auto* f = campo(n); return f && f->AsCurrency() != Currency(); };
        const auto inteiro = [&](const char* n) { auto* f = campo(n); return f && f->AsInteger() != 0; };
        const auto logico = [&](const char* n) { auto* f = campo(n); return f && f->AsBoolean(); };
        const std::string tipo = Campo(d, "TipoBilhete");
        return !intermediacao && !campo("MemoriaDeCalculo") && !valor("DescontoLiquido") && !logico("VendaCasada") &&
               tipo != "05" && tipo != "09" && tipo != "06" && tipo != "22" && !inteiro("CortesiaAutorizacao_Id") &&
               !logico("eOperacaoSimultanea") && !logico("eEmissaoTrechoATrecho") && !campo("Embarque_Alternativo") &&
               !valor("SeguroViagem") && !valor("DescontoAVistaValor") && !inteiro("Fidelidade_Id") &&
               !inteiro("ClasseTarifaria_Id");
    }
};

}  // namespace

bool TGravacaoVenda::ConfirmarPassagemFast(const Variant& Passagem, const TSessao& Sessao, int32_t FVenda_Id,
                                           std::string& Msg, int32_t& pVenda_Id, int32_t& pPassagem_Id,
                                           bool /*pSeccionamentoUFEmiteBPe*/) {
    Msg.clear();
    pVenda_Id = 0;
    platform::Connection* c = VelumarServidor->ConexaoMysqlGravacao();
    try {
        VerificarPrincipalSessao(Sessao);
        // The tickets take their issuing agency and operator from the session object and
        // join the sale named: all three are the operator's own on a terminal, as on the
        // main route.
        VerificarPrincipalSeccionamentoCodigo(Sessao.Seccionamento_Codigo);
        VerificarPrincipalCodigoSAT(Sessao.Funcionario_CodigoSAT);
        VerificarVendaDoPrincipal(*c, FVenda_Id);
    } catch (const std::exception& x) {
        Msg = platform::MessageOf(x);
        return false;
    }
    VelumarServidor->InserirLog("ConfirmarPassagem_v3 - Utilizado");
    // A round lost to another session's lock starts again from the call as it came, each
    // round reading what others committed: the seat check after the guard must see the
    // ticket the guard's previous holder committed.
    const int32_t passagemRecebida = pPassagem_Id;
    try {
        vendastransacao::EmTransacaoLeituraConfirmada(*c, "ConfirmarPassagemFast", [&](platform::Connection&) {
            Msg.clear();
            pVenda_Id = 0;
            pPassagem_Id = passagemRecebida;
            TMemoriaGravacao memoria;
            TKaClientDataSet d;
            platform::DataPacket::FromVariant(Passagem)->LoadIntoMemTable(d);
            d.SetFiltered(false);
            TKaClientDataSet prefixos;
            TDetalhePassagem sd;
            TEstadoFast e;
            e.c = c;
            e.sessao = &Sessao;
            e.venda = FVenda_Id;
            const int32_t fornecedorSeguro = ParametroGlobal().AsInteger("FornecedorSeguroViagem");
            (void)fornecedorSeguro;
            const std::string agencia = Sessao.Seccionamento_Codigo;
            const std::string operador = Sessao.Funcionario_CodigoSAT;
            e.dataHoraAgencia = LembrarNaGravacao(
                "horalocal\x1f" + agencia, [&] { return TDateTime(SMEvento()->Seccionamento_DataHora(agencia)); });
            e.temTrechoATrecho = Tem(d, "eEmissaoTrechoATrecho");
            if (e.temTrechoATrecho && !d.IsEmpty()) {
                d.First();
                if (Logico(d, "eEmissaoTrechoATrecho")) {
                    const int32_t origem = ServicoReserva().SeccionamentoId(Campo(d, "Origem_Codigo"));
                    d.Last();
                    GravarVendaTrechoFast(e, origem, ServicoReserva().SeccionamentoId(Campo(d, "Destino_Codigo")));
                }
            }
            // Blocked schedules: judged for the session's user with the profile stored for it.
            const bool podeBloqueado =
                ServicoVerificacoes().VerificarPermissao("actPermitirVenderHorarioBloqueado", Sessao.Usuario_Id);
            const auto intermediacaoAtiva = [&] {
                return LembrarNaGravacao("intermediacao\x1f" + agencia,
                                         [&] { return bool(SMEvento()->VerificarIntermediacaoAtiva(agencia)); });
            };
            // The BP-e items of the call's new tickets, written together (see TItensBPe).
            TItensBPe itensBPe{c, FVenda_Id};
            for (d.First(); !d.Eof(); d.Next()) {
                const bool simples = TItensBPe::LinhaSimples(d, intermediacaoAtiva());
                if (!simples) itensBPe.Gravar();
                const std::string sentido = platform::SameText(Campo(d, "Sentido"), "Ida") ? "1" : "2";
                const std::string poltrona = Poltrona2(d);
                const std::string tipoBilhete = Campo(d, "TipoBilhete");
                const std::string modelo = Campo(d, "Bilhete_Modelo");
                const bool temViagem = !d.FieldByName("DataHoraViagem").IsNull();
                const bool semCheca = platform::SameText(tipoBilhete, "08") || platform::SameText(tipoBilhete, "13");
                const TDateTime saida = temViagem ? d.FieldByName("DataHoraSaida").AsDateTime() : TDateTime();
                sd.Sentido = sentido;
                sd.Poltrona = temViagem ? Campo(d, "Poltrona") : poltrona;
                sd.Codigo = Campo(d, "Empresa_Codigo");
                sd.Empresa = temViagem ? sd.Codigo : SMEvento()->CodigoEmpresaLInha(Campo(d, "Linha_Codigo"));
                sd.Modelo = Modelo10(modelo);
                sd.Serie = Serie5(Campo(d, "Bilhete_Serie"));
                sd.Bilhete = Numero10(Campo(d, "Bilhete_Numero"));
                if (temViagem || !semCheca) sd.Semaforo_Id = Inteiro(d, "Semaforo_Id");
                sd.CodAgExt = sd.Agencia = agencia;
                sd.Operador = operador;
                sd.PodeSobrepor = Logico(d, "PodeSobreporReserva");
                sd.CodLin = Campo(d, "Linha_Codigo");
                sd.Saida = temViagem ? platform::DateOf(saida) : TDateTime();
                sd.HorInic = temViagem ? platform::TimeOf(saida) : TDateTime();
                sd.HorPart = temViagem ? platform::TimeOf(d.FieldByName("DataHoraViagem").AsDateTime()) : TDateTime();
                sd.Hora = platform::TimeOf(e.dataHoraAgencia);
                sd.CodOrig = Campo(d, "Origem_Codigo");
                sd.CodDes = Campo(d, "Destino_Codigo");
                sd.CodEmb = Campo(d, "Embarque_Codigo");
                sd.Desemb = Campo(d, "Desembarque_Codigo");
                sd.Categ = Campo(d, "Categoria_Codigo");
                // Bad input is refused before anything of the row is written.
                LembrarNaGravacao("viagem\x1f" + std::to_string(Inteiro(d, "Viagem_Id")), [&] {
                    vendasoperador::VerificarViagemExiste(Inteiro(d, "Viagem_Id"), c);
                    return true;
                });
                vendasoperador::RecusarValoresNegativos(d);
                vendasoperador::RecusarTotalForaDaSoma(d);
                if (temViagem) {
                    sd.MarcacaoIdosoParcial = tipoBilhete == "11" && Valor(d, "TarifaGravar") != Currency();
                    sd.Tipo = Confirmacao;
                    sd.MelhorIdade = Logico(d, "MelhorIdade");
                    // The schedule check reads the departure's rows (trip, its and its schedule's
                    // state, stoppages, frequency, route, sale restrictions), never the seat: the
                    // rows of one call on one departure, stretch and connection are judged by one
                    // reading. It was made twice in a row, the second time with the first one's
                    // settings when the user may not sell a blocked schedule and with nothing
                    // between them: once is the same judgement.
                    const int32_t conexao = Inteiro(d, "Conexao_Id");
                    const std::string r = LembrarNaGravacao(
                        "horario\x1f" + sd.CodLin + "\x1f" + sd.CodOrig + "\x1f" + sd.CodDes + "\x1f" + sd.CodEmb +
                            "\x1f" + sd.Desemb + "\x1f" + Campo(d, "Sentido") + "\x1f" + sd.Categ + "\x1f" +
                            std::to_string(saida.Value) + "\x1f" + std::to_string(conexao),
                        [&] {
                            std::string texto = SMHorario()->VerificarHorario(
                                sd.CodLin, sd.CodOrig, sd.CodDes, sd.CodEmb, sd.Desemb, Campo(d, "Sentido"), sd.Categ,
                                "hvDataSaida", saida, platform::Now(), platform::StrToIntDef(Campo(d, "Poltrona"), 0),
                                podeBloqueado, conexao);
                            return texto;
                        });
                    if (!r.empty()) {
                        Msg += r;
                        throw platform::EAbort();
                    }
                }

                std::unique_ptr<TMSGPA50> r = ServicoPassagem().CarregarPassagemConfirmacao(
                    Campo(d, "Bilhete_Empresa"), modelo, Campo(d, "Bilhete_Serie"), Campo(d, "Bilhete_Numero"), c);
                const bool temPedagio = Tem(d, "Pedagio");
                const Currency pedagio = temPedagio ? Valor(d, "Pedagio") : Valor(d, "Adicional");
                std::string fone = Tem(d, "Passageiro_Celular") ? Campo(d, "Passageiro_Celular") : std::string();
                if (fone.empty()) fone = Campo(d, "Passageiro_Telefone");
                int32_t id = r->Id;
                if (id != 0) {
                    // A cancelled or refunded ticket is closed: its money went back or was
                    // never taken, and new prices and passenger on it would sell it again.
                    const std::string situacao = platform::Trim(r->SitBilh);
                    platform::escritas::Verificado(platform::rpc::rule::State);
                    if (situacao == "C" || situacao == "D") {
                        Msg += "A passagem " + platform::Trim(r->Bilhete) +
                               " está cancelada ou devolvida: não pode ser regravada.";
                        throw platform::EAbort();
                    }
                    // An existing ticket is rewritten with the row's prices and passenger.
                    platform::Query q(c);
                    q.SetSQL("UPDATE DaROD.MSGPA50 SET Tarifa = :Tarifa, Seguro = :Seguro, Pedagio = :Pedagio, "
                             "TaxaEmb = :TaxaEmb, NomePass = :NomePass, NumDoc = :NumDoc, OrgExp = :OrgExp, Fone = :Fone, "
                             "Venda = :Venda, Hora = :Hora WHERE Id = :Id");
                    q.ParamByName("Tarifa").SetAsCurrency(Valor(d, "TarifaGravar"));
                    q.ParamByName("Seguro").SetAsCurrency(Valor(d, "Seguro"));
                    q.ParamByName("Pedagio").SetAsCurrency(pedagio);
                    q.ParamByName("TaxaEmb").SetAsCurrency(Valor(d, "TaxaEmbarque"));
                    q.ParamByName("NomePass").SetAsString(Campo(d, "Passageiro_Nome"));
                    q.ParamByName("NumDoc").SetAsString(Campo(d, "Passageiro_RG"));
                    q.ParamByName("OrgExp").SetAsString(Campo(d, "Passageiro_OrgaoExp"));
                    q.ParamByName("Fone").SetAsString(fone);
                    q.ParamByName("Venda").SetAsDateTime(platform::DateOf(e.dataHoraAgencia));
                    q.ParamByName("Hora").SetAsDateTime(platform::TimeOf(e.dataHoraAgencia));
                    q.ParamByName("Id").SetAsInteger(id);
                    q.ExecSQL();
                    GravarComplementoFast(ServicoPassagem(), ServicoReserva(), d, *r, id, c);
                    if (intermediacaoAtiva())
                        GravarIntermediacaoFast(FServicos.Log, SMEvento(), d, e, id, Valor(d, "TarifaTela"));
                    if (Valor(d, "DescontoLiquido") > Currency()) GravarDescontoLiquidoFast(d, id, c);
                    GravarPasseLivreFast(d, e, id);
                } else {
                    if (temViagem && !LogicoOpcional(d, "VendaEmAberto"))
                        GuardarPoltrona(c, sd.CodLin, sentido, saida, saida, platform::StrToIntDef(poltrona, 0));
                    if (!semCheca) ServicoPoltronas().VerificarPoltronaReserva(sd, c);
                    const bool simultanea = Logico(d, "eOperacaoSimultanea");
                    if (simultanea) {
                        Variant p = Consultas().PrefixoLinhaTrecho(
                            Inteiro(d, "Viagem_Id"), ServicoReserva().SeccionamentoId(sd.CodOrig),
                            ServicoReserva().SeccionamentoId(sd.CodDes), sd.Categ, Campo(d, "OperacaoSimultanea_TipoBilhete"));
                        prefixos.Close();
                        platform::DataPacket::FromVariant(p)->LoadIntoMemTable(prefixos);
                    }
                    // The new ticket record.
                    TMSGPA50 n;
                    const bool voucher = platform::SameText(platform::Trim(modelo), "VOUCHER");
                    const bool emAberto = Logico(d, "VendaEmAberto");
                    n.Codigo = voucher ? dadosreferencia::Empresa_CodigoVoucher(*VelumarServidor->ConexaoMysqlGravacao(), agencia) : Campo(d, "Empresa_Codigo");
                    n.Empresa = Campo(d, "Bilhete_Empresa");
                    n.Modelo = sd.Modelo;
                    n.Serie = sd.Serie;
                    n.Bilhete = sd.Bilhete;
                    n.CodLin = n.Linha = sd.CodLin;
                    n.Categ = sd.Categ;
                    n.Sentido = sentido;
                    n.Poltrona = emAberto ? std::string() : poltrona;
                    if (!emAberto && temViagem) {
                        n.Saida = platform::DateOf(saida);
                        n.HorInic = platform::TimeOf(saida);
                        n.Viagem = platform::DateOf(d.FieldByName("DataHoraViagem").AsDateTime());
                        n.HorPart = platform::TimeOf(d.FieldByName("DataHoraViagem").AsDateTime());
                    }
                    n.Venda = platform::DateOf(e.dataHoraAgencia);
                    n.Hora = platform::TimeOf(e.dataHoraAgencia);
                    n.CodOrig = sd.CodOrig;
                    n.CodDes = sd.CodDes;
                    n.CodEmb = sd.CodEmb;
                    n.Desemb = sd.Desemb;
                    n.Desconto_Id = Inteiro(d, "Desconto_Id");
                    n.Tarifa = Centavo(Valor(d, "TarifaGravar"));
                    if (Tem(d, "DescontoAVistaValor")) n.DescontoAVistaValor = Centavo(Valor(d, "DescontoAVistaValor"));
                    if (Tem(d, "DescontoAVistaPercentual")) n.DescontoAVistaPercentual = Valor(d, "DescontoAVistaPercentual");
                    n.Seguro = Valor(d, "Seguro");
                    n.TaxaEmb = Valor(d, "TaxaEmbarque");
                    n.Pedagio = pedagio;
                    n.Balsa = Tem(d, "Balsa") ? Valor(d, "Balsa") : Currency();
                    n.TipVenda = "1";
                    if (Logico(d, "MelhorIdade")) n.Tipo = "5";
                    else if (Campo(d, "Tipo") != "6") n.Tipo = Campo(d, "Tipo");
                    if (LogicoOpcional(d, "VoucherConfigurado")) n.Tipo = "8";
                    n.MotViag = ServicoReserva().ViagemMotivoTipoId(Campo(d, "MotivoViagem"));
                    n.CodAgExt = n.CodOAg = agencia;
                    n.OpConfir = n.Operador = operador;
                    n.TipoBilh = tipoBilhete;
                    n.NumReq = Campo(d, "Contrato_ItinerarioID");
                    n.SitBilh = "N";
                    n.NomePass = Campo(d, "Passageiro_Nome");
                    n.OrgExp = Campo(d, "Passageiro_OrgaoExp");
                    n.NumDoc = Campo(d, "Passageiro_RG");
                    n.Fone = fone;
                    n.Classe = "02";
                    n.TipoSI = "00";
                    n.TipLin = Consultas().CalcTipLin(n.CodOrig, n.CodDes);
                    // Integrated toll.
                    const bool integrado = ParametroGlobal().AsBoolean("PedagioAdicionalIntegrado");
                    Currency pedagioIntegrado;
                    bool comPedagio = false;
                    if (integrado && !platform::SameText(ServicoReserva().SeccionamentoUFSigla(n.CodOrig),
                                                         ServicoReserva().SeccionamentoUFSigla(n.CodDes))) {
                        if (n.Pedagio != Currency()) {
                            pedagioIntegrado = n.Pedagio;
                            n.Pedagio = Currency();
                            n.Tarifa = n.Tarifa + pedagioIntegrado;
                            comPedagio = true;
                        } else {
                            pedagioIntegrado = SMTarifa()->Func_ConsPedagio(n.Linha, n.Categ, n.CodEmb, n.Desemb,
                                                                            n.Sentido, n.Venda);
                            comPedagio = pedagioIntegrado != Currency();
                        }
                    }
                    THistoricoPassagem h;
                    h.Operacao = "Venda de Passagem FAST ( VRK XE )";
                    h.Seccionamento_Codigo = agencia;
                    h.Seccionamento_Nome = Sessao.Seccionamento_Nome;
                    h.Usuario_CodigoSAT = operador;
                    h.Usuario_Nome = Sessao.Funcionario_NomeUsual;
                    h.Texto = "Linha........: " + n.Linha + "\r\nDescrição....: " + LembrarNaGravacao("linha\x1f" + n.Linha, [&] { return SMPrincipal()->Linha_Descricao(n.Linha); }) +
                              "\r\nData saída...: " + platform::DateToStr(saida) +
                              "\r\nHora saída...: " + platform::FormatDateTime("hh:nn", saida);
                    vendasoperador::VerificarFormularioLivre(n.Codigo, n.Modelo, n.Serie, n.Bilhete, 0, c);
                    ServicoPassagem().GravarMSGP50(n, h, id, c);
                    if (integrado && comPedagio) ServicoPassagem().GravarMSGPA50PedagioIntegrado(id, pedagioIntegrado, c);
                    // At no cash discount a component is only taken over from a ticket this one is
                    // linked to, and a ticket written a moment ago is linked to none yet.
                    if (n.DescontoAVistaValor != Currency())
                        ServicoPassagem().GravarMSGPA50Componente(id, n.DescontoAVistaValor, kComponenteAVista,
                                                                  n.DescontoAVistaPercentual);
                    GravarComplementoFast(ServicoPassagem(), ServicoReserva(), d, n, id, c);
                    // The sale item by model.
                    const std::string p3 = Prefixo3(modelo);
                    if (p3 == "ECF") {
                        platform::Query q(c);
                        q.SetSQL("INSERT INTO VendaItemECF (Venda_Id, MSGPA50_Id) VALUES (:V, :I)");
                        q.ParamByName("V").SetAsInteger(FVenda_Id);
                        q.ParamByName("I").SetAsInteger(
                            IdPorChave(c, "Empresa", n.Empresa, modelo, Campo(d, "Bilhete_Serie"), Campo(d, "Bilhete_Numero")));
                        q.ExecSQL();
                        VelumarServidor->InserirLog("Venda ECF " + std::to_string(FVenda_Id) + " item gerada bilhete " +
                                                    Campo(d, "Bilhete_Numero"));
                    } else if (p3 == "BPE" || platform::Trim(modelo) == "VOUCHER") {
                        // A ticket written a moment ago has no item yet: the row's own steps
                        // below read none, so the item waits for the call's others unless the
                        // row takes a step that may look at its sale's items.
                        itensBPe.Adiar(id);
                        if (!simples) itensBPe.Gravar();
                    } else if (FVenda_Id > 0) {
                        if (platform::SameText(platform::Trim(modelo), "TURISMO")) {
                            ServicoItens().GravarVendaItemTerceiro(FVenda_Id, id, c);
                        } else {
                            platform::Query q(c);
                            q.SetSQL("INSERT INTO VendaItem (MSGPA50_Id, Venda_Id, ProdutoIndividual_Id) "
                                     "SELECT :I, :V, ProdutoIndividual.Id FROM ProdutoIndividual "
                                     "JOIN Produto ON Produto.Id = ProdutoIndividual.Produto_Id "
                                     "JOIN ProdutoImpresso ON ProdutoImpresso.Produto_Id = Produto.Id "
                                     "JOIN ModeloImpresso ON ModeloImpresso.Id = ProdutoImpresso.ModeloImpresso_Id "
                                     "JOIN SerieImpresso ON SerieImpresso.Id = ProdutoImpresso.SerieImpresso_Id "
                                     "JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Produto.Pessoa_Id_Empresa "
                                     "WHERE PessoaEmpresa.Codigo = :E AND ModeloImpresso.Codigo = :M AND "
                                     "SerieImpresso.Codigo = :S AND ProdutoIndividual.Numero = :N LIMIT 1");
                            q.ParamByName("I").SetAsInteger(id);
                            q.ParamByName("V").SetAsInteger(FVenda_Id);
                            q.ParamByName("E").SetAsString(n.Empresa);
                            q.ParamByName("M").SetAsString(platform::Trim(modelo));
                            q.ParamByName("S").SetAsString(platform::Trim(Campo(d, "Bilhete_Serie")));
                            q.ParamByName("N").SetAsInteger(platform::StrToIntDef(Campo(d, "Bilhete_Numero"), 0));
                            q.ExecSQL();
                            VelumarServidor->InserirLog("Venda " + std::to_string(FVenda_Id) + " item gerada bilhete " +
                                                        Campo(d, "Bilhete_Numero"));
                        }
                    }
                    pPassagem_Id = id;
                    n.Id = id;
                    movimentosvenda::LancarPassagemVendidaNoCaixa(*c, agencia, Sessao.Seccionamento_Id, Sessao.Usuario_Id, id);
                    // The form's company (a voucher's is the agency's), the passenger and the
                    // operator, as the other recording route books them.
                    ServicoPassagem().GravarDescontosPassagem(d, agencia, operador);
                    if (platform::Field* m = d.FindField("MemoriaDeCalculo");
                        m && !m->IsNull() && Inteiro(d, "Precificacao_Id") != 0)
                    {
                        auto precificacao = platform::rpc::ServerModule::Create<TSMPrecificacao>();
                        precificacao->GravarMemoriaDeCalculo(id, Inteiro(d, "Precificacao_Id"), Valor(d, "TarifaPraticada"),
                                                             Valor(d, "TarifaGravar"), m->AsString());
                    }
                    if (platform::Field* a = d.FindField("Embarque_Alternativo"); a && !a->IsNull()) {
                        if (!Existe(c, "SELECT MSGPA50_Id FROM DaROD.MSGPA50EmbarqueAlternativo WHERE MSGPA50_Id = :I LIMIT 1",
                                    {{"I", id}})) {
                            try {
                                platform::Query q(c);
                                q.SetSQL("INSERT INTO DaROD.MSGPA50EmbarqueAlternativo (MSGPA50_Id, Embarque_Codigo) "
                                         "VALUES (:I, :E)");
                                q.ParamByName("I").SetAsInteger(id);
                                q.ParamByName("E").SetAsString(a->AsString());
                                q.ExecSQL();
                            } catch (const std::exception& x) {
                                if (platform::IsLockConflict(x)) throw;
                                throw platform::Exception("Erro ao gravar Embarque Auxiliar");
                            }
                        }
                    }
                    if (Valor(d, "DescontoLiquido") > Currency()) GravarDescontoLiquidoFast(d, id, c);
                    VelumarServidor->InserirLog("Confirmando passagem - " + n.Modelo + " " + n.Serie + " " + n.Bilhete +
                                                " venda = " + std::to_string(pVenda_Id));
                    r = std::make_unique<TMSGPA50>(n);
                    if (temViagem) ServicoReserva().SubstituirReserva(sd, c, id);
                    // A row without a seat lock (id 0) has none to release: no lock row has id 0.
                    if (sd.Semaforo_Id != 0) ServicoPoltronas().LiberarSemaforoPoltrona(sd, c);
                    if (p3 != "BPE")
                        ServicoImpressos().MarcarImpressoComoUtilizado(
                            Campo(d, "Bilhete_Empresa"), modelo, Campo(d, "Bilhete_Serie"),
                            platform::StrToIntDef(Campo(d, "Bilhete_Numero"), 0), c);
                    if (Logico(d, "VendaCasada")) GravarVendaCasadaFast(d, e);
                    GravarPasseLivreFast(d, e, id);
                    GravarCortesiaFast(d, n, id, c);
                    if (simultanea && !prefixos.IsEmpty()) GravarLinhaPrefixoFast(prefixos, id, c);
                    if (p3 != "BPE" && platform::Trim(modelo) != "VOUCHER" &&
                        !ServicoVouchers().GravarVOUCHERInformatizadoECF(id, FVenda_Id))
                        throw platform::Exception("Não foi possível gerar o voucher informatizado/ecf");
                    // A flagged row without a segment sale has nothing to hang its item on.
                    if (e.temTrechoATrecho && id > 0 && Logico(d, "eEmissaoTrechoATrecho") && e.vendaTrecho > 0 &&
                        !Existe(c, "SELECT Id FROM VendaTrechoItem WHERE VendaTrecho_Id = :V AND MSGPA50_Id = :I LIMIT 1",
                                {{"V", e.vendaTrecho}, {"I", id}})) {
                        platform::Query q(c);
                        q.SetSQL("INSERT INTO VendaTrechoItem (VendaTrecho_Id, MSGPA50_Id) VALUES (:V, :I)");
                        q.ParamByName("V").SetAsInteger(e.vendaTrecho);
                        q.ParamByName("I").SetAsInteger(id);
                        q.ExecSQL();
                    }
                    if (id > 0 && intermediacaoAtiva())
                        GravarIntermediacaoFast(FServicos.Log, SMEvento(), d, e, id, Centavo(Valor(d, "TarifaTela")));
                }
                // Every row: insurance, cash-payment reduction, loyalty, fare class.
                if (Valor(d, "SeguroViagem") > Currency())
                    ServicoVouchers().GravarVoucherSeguroViagemSubstituicao(agencia, operador, Campo(d, "Empresa_Codigo"),
                                                                            Inteiro(d, "Pessoa_Id"), id, FVenda_Id,
                                                                            Valor(d, "SeguroViagem"), false);
                if (id > 0 && Tem(d, "DescontoAVistaValor") && Valor(d, "DescontoAVistaValor") > Currency() && Valor(d, "TarifaGravar") != r->Tarifa) {
                    ReduzirTarifaPassagem(id, ParametroGlobal().AsCurrency("PercentualReducaoVendaDinheiroOuDebitoTEF"));
                    platform::Query q(c);
                    q.SetSQL("UPDATE DaROD.MSGPA50 SET Tarifa = :T WHERE Id = :I");
                    q.ParamByName("T").SetAsCurrency(Centavo(Valor(d, "TarifaGravar")));
                    q.ParamByName("I").SetAsInteger(id);
                    q.ExecSQL();
                }
                GravarFidelidadeFast(d, id, c);
                GravarClasseTarifariaFast(d, *r, id, c);
            }
            itensBPe.Gravar();
            GravarVinculosCriancaFast(d, c);
            if (e.titularPasse > 0 && e.acompanhantePasse > 0) {
                try {
                    InserirVinculoSeFalta(c, e.titularPasse, e.acompanhantePasse, 12);
                } catch (const std::exception& x) {
                    vendastransacao::RelancarComContexto(
                        x, "Problemas ao inserir passagem vinculo do tipo passe acompanhante: ");
                }
            }
        });
        return true;
    } catch (const std::exception& x) {
        Msg += platform::MessageOf(x) + " " + platform::ClassNameOf(x);
        return false;
    }
}
