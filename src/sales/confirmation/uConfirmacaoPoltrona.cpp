// uConfirmacaoPoltrona: the seat step every confirmation member runs, its two pricing
// forms (fixed fare, fare pipeline) and the one tail of fees, contract and taxes. The
// members differ only by their row of kMembros.
#include "sales/confirmation/uConfirmacaoPoltrona.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "base/KaNumbers.h"
#include "base/uSeccionamento.h"
#include "base/KaUtils.h"
#include "base/KaValidacao.h"
#include "base/uTipo_Passagem.h"
#include "base/uTipo_Tarifa.h"
#include "host/uParametro.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/Field.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "pricing/uSMDesconto.h"
#include "pricing/uSMEvento.h"
#include "pricing/uSMPrecificacao.h"
#include "pricing/uSMTarifa.h"
#include "sales/confirmation/uPacotePassagem.h"
#include "sales/queries/uConsultasPrecificacao.h"
#include "schedules/uSMHorarios.h"
#include "host/uDadosReferencia.h"

namespace {

using platform::Currency;
using platform::Variant;

enum class TFamilia { Pacote, Objeto };
enum class TForma { TarifaFixa, Pipeline };
// Which form of the connection-leg step: the marked-seat one, the confirmed-seat one, or
// the first pipeline version of the latter (it keeps the fare to record).
enum class TPassoConexao { Marcada, Confirmada, ConfirmadaPrimeira };

// One row per member; the columns are the switches.
struct TMembro {
    const char* Nome;
    TFamilia Familia;               // input by packets (every "Nova" seat) or one object seat
    const char* Marcador;           // debug-log line
    TForma Forma;
    bool RepreciarSemServico;       // priced again without the outside service at a fare <= 0
    bool ClasseTarifaria;           // fare-class surcharge and columns
    bool RegraSoId;                 // pricing-rule columns: Precificacao_Id only, always
    bool SeguroViagem;              // SeguroViagem 0, unconditionally
    bool eDescontoConexao;          // the pipeline's connection-discount flag
    bool eMelhorIdade;              // the pipeline computes the elderly benefit
    bool eMemoriaDeCalculo;         // the pipeline keeps its calculation trace
    bool ViagemZeroNaConexao;       // the connection search goes without the trip
    TPassoConexao PassoConexao;
    bool GratuitoCrianca;           // a child ticket is a free ticket
    bool GratuitoAcao;              // a promotional sale takes the action's columns from the pipeline
    bool TaxaZeroIdoso;             // no boarding fee for a free elderly ticket
    bool HabilitaPrecificacaoConexao;  // the parameter may turn the connection search off
    bool ColunaOperacaoSimultanea;  // eOperacaoSimultanea in the row
};

constexpr TFamilia P = TFamilia::Pacote, O = TFamilia::Objeto;
constexpr TForma FX = TForma::TarifaFixa, PL = TForma::Pipeline;
constexpr TPassoConexao CM = TPassoConexao::Marcada, CC = TPassoConexao::Confirmada,
                        C1 = TPassoConexao::ConfirmadaPrimeira;

// clang-format off
const TMembro kMembros[] = {
//  name                                              fam marker                                                  form repr  class  soId   seguro descC  eMI    memo   viag0  conex crian  acao   taxa0  habil  opSim
    {"ConfirmarMarcacaoPoltrona_v3",                   P, "ConfirmarMarcacaoPoltrona_v3 - Utilizado",               FX, false, false, false, false, false, false, false, false, CM, false, false, false, false, false},
    {"ConfirmarMarcacaoPoltrona",                      P, "ConfirmarMarcacaoPoltrona_v3 - Utilizado",               PL, true,  false, false, false, false, true,  true,  true,  CM, false, false, false, false, false},
    {"ConfirmarMarcacaoPoltronaClasseTarifaria",       P, "ConfirmarMarcacaoPoltrona_v3 - Utilizado",               PL, false, true,  false, false, false, true,  true,  true,  CM, false, false, false, false, false},
    {"ConfirmarMarcacaoSubstituicaoOperacaoSimultanea",P, "ConfirmarMarcacaoSubstituicaoOperacaoSimultanea",        PL, false, true,  false, false, false, true,  true,  true,  CM, false, false, false, false, true },
    {"ConfirmarMarcacaoPoltronaFast",                  O, "ConfirmarMarcacaoPoltronaFast - Utilizado",              FX, false, false, false, false, false, false, false, false, CC, true,  false, false, false, false},
    {"ConfirmarMarcacaoPoltronaFastPrecificacao",      O, "ConfirmarMarcacaoPoltronaFast - Utilizado",              PL, true,  false, true,  false, false, false, false, true,  C1, false, false, false, false, false},
    {"ConfirmarMarcacaoPoltronaFastPrecificacaoV2",    O, "ConfirmarMarcacaoPoltronaFastPrecificacaoV2 - Utilizado",PL, true,  false, false, true,  true,  true,  true,  false, CC, true,  false, false, false, false},
    {"ConfirmarMarcacaoPoltronaFastPrecificacaoV3",    O, "ConfirmarMarcacaoPoltronaFastPrecificacaoV3 - Utilizado",PL, false, true,  false, true,  true,  true,  true,  false, CC, true,  false, false, false, false},
    {"ConfirmarMarcacaoPoltronaOperacaoSimultanea",    O, "ConfirmarMarcacaoPoltronaOperacaoSimultanea",            PL, false, true,  false, true,  true,  true,  true,  false, CC, true,  false, false, false, false},
    {"ConfirmarMarcacaoPoltronaPDV",                   O, "ConfirmarMarcacaoPoltronaPDV",                           PL, false, true,  false, true,  true,  true,  true,  false, CC, true,  true,  true,  true,  true },
};
// clang-format on

TParametro& Param() { return ParametroGlobal(); }

Currency R2(Currency v) { return Currency::FromDouble(double(RoundDecimals(v.ToDouble(), 2))); }
Currency R2(long double v) { return Currency::FromDouble(double(RoundDecimals(v, 2))); }
Currency R1(Currency v) { return Currency::FromDouble(double(RoundDecimals(v.ToDouble(), 1))); }
Currency Pct(Currency p, Currency x) { return R2((long double)p.ToDouble() * x.ToDouble() / 100.0L); }
Variant C(Currency v) { return Variant(v); }
Variant I(int64_t v) { return Variant(v); }
Variant S(const std::string& v) { return Variant(v); }

bool Numerado(const std::string& modelo) {
    return modelo.substr(0, 3) == "BPE" || modelo == "VOUCHER" || modelo == "TURISMO";
}

std::string NomeSeccionamento(const std::string& codigo) {
    return NomeDoSeccionamento(*VelumarServidor->ConexaoMysqlLeitura(), codigo);
}

std::string UFSeccionamento(const std::string& codigo) {
    return SiglaUFDoSeccionamento(*VelumarServidor->ConexaoMysqlLeitura(), codigo);
}

std::string Alinhado(const std::string& texto, size_t largura) {
    return texto.size() >= largura ? texto : std::string(largura - texto.size(), ' ') + texto;
}

std::string Formatar(const char* molde, int32_t n) {
    std::string s(molde);
    const size_t p = s.find("%d");
    return p == std::string::npos ? s : s.replace(p, 2, std::to_string(n));
}

// The state of one call.
class TConfirmacao {
public:
    TConfirmacao(TServicoConfirmacao::TApoio& a, const TMembro& m, TEntradaConfirmacao& e, TPacotePassagem& l)
        : apoio(a), M(m), E(e), linha(l) {}

    void Preparar(bool vendaCasada, bool idaEVolta, int marcadas);
    void Assento(const TPoltronaMarcada& m);

private:
    bool Pacote() const { return M.Familia == TFamilia::Pacote; }
    void Grava(const char* c, const Variant& v) { linha.Gravar(c, v); }
    void GravaSe(const char* c, const Variant& v) { linha.GravarSePresente(c, v); }
    Currency Coluna(const char* c) const {
        const Variant v = linha.Valor(c);
        return v.IsNull() || v.IsEmpty() ? Currency() : v.AsCurrency();
    }

    std::unique_ptr<TBPe_Bilhete> Numerar(const std::string& empresa, const std::string& modelo,
                                          const std::string& empresaEmitente, const std::string& origem);
    void Passageiros(const TPoltronaMarcada& m);
    void Registrada(const TPoltronaMarcada& m, platform::MemTable& passagem);
    void Precificar(const TPoltronaMarcada& m);
    TTarifaDesconto_v2 BuscaFixa(const TPoltronaMarcada* m);
    void BuscaPipeline(const TPoltronaMarcada* m);
    void BeneficiosFixos(const TPoltronaMarcada& m, const TTarifaDesconto_v2& td);
    void BeneficiosPipeline(const TPoltronaMarcada& m);
    void PassoConexao(const TPoltronaMarcada& m, const TTarifaDesconto_v2* td);
    void Cauda(const TPoltronaMarcada& m, const TTarifaDesconto_v2* td);
    void Contrato(const TPoltronaMarcada& m, Currency seguro, Currency adicional);

    TServicoConfirmacao::TApoio& apoio;
    const TMembro& M;
    TEntradaConfirmacao& E;
    TPacotePassagem& linha;
    bool fiscal = false, vendaCasada = false, idaEVolta = false, habilitaConexao = false;
    bool intraestadual = false, conexaoAplicada = false;
    int32_t N = 0;         // running form number
    int contador = 0;      // seats confirmed so far
    int marcadas = 1;      // seats of the call, for the contract balance
    int32_t L = 0;         // discounted connection leg
    Currency Pc;           // connection discount percentage
    std::string T;         // connection fare type
    Currency F, R, Ef, V;  // the seat's fare, fare reduction, effective discount, benefit
    TTarifaV1 FV;
    TDescontoBusca busca;
};

std::unique_ptr<TBPe_Bilhete> TConfirmacao::Numerar(const std::string& empresa, const std::string& modelo,
                                                    const std::string& empresaEmitente, const std::string& origem) {
    std::string m;
    if (modelo == "TURISMO" || modelo == "VOUCHER")
        m = modelo;
    else
        m = apoio.Verificacoes.VerificarEmpresaEmitente(empresaEmitente, origem) ? "BPE" : "VOUCHER";
    std::unique_ptr<TBPe_Bilhete> b =
        apoio.BPe_CalcularSerieBilheteUF(E.Sessao.Seccionamento_Codigo, empresa, m, UFSeccionamento(origem));
    // No series row answers an empty number: the form could not be numbered, and the
    // cashier must hear which series is missing rather than a failed conversion.
    if (!b || platform::Trim(b->Bilhete).empty())
        throw platform::Exception("A agência " + E.Sessao.Seccionamento_Codigo + " não tem série de " +
                                  (m == "BPE" ? std::string("BP-e") : m == "VOUCHER" ? std::string("voucher")
                                                                                      : std::string("turismo")) +
                                  " cadastrada para a empresa " + platform::Trim(empresa) +
                                  ": cadastre a série da agência antes de vender neste formulário.");
    return b;
}

void TConfirmacao::Preparar(bool vc, bool ie, int qtd) {
    vendaCasada = vc;
    idaEVolta = ie;
    marcadas = qtd;
    fiscal = platform::SameText(E.Modelo_Codigo.substr(0, 3), "ECF");
    if (M.HabilitaPrecificacaoConexao) habilitaConexao = Param().AsBoolean("HabilitaPrecificacaoConexao");

    if (E.PasseDeficiente || E.PasseLivre) {
        apoio.Verificacoes.VerificarPasseLivreDia(E.DadosPasseLivre.Id, E.DataHoraSaida);
        platform::Query q(VelumarServidor->ConexaoMysqlGravacao());
        q.SetSQL("SELECT Vigencia.DataFinal FROM PessoaPasse "
                 "JOIN Pessoa Beneficiario ON Beneficiario.Id = PessoaPasse.Pessoa_Id_Beneficiario "
                 "JOIN PessoaPasseVigencia ON PessoaPasseVigencia.PessoaPasse_Id = PessoaPasse.Id "
                 "JOIN Vigencia ON Vigencia.Id = PessoaPasseVigencia.Vigencia_Id "
                 "AND NOT EXISTS (SELECT * FROM VigenciaCancel WHERE Vigencia_Id = Vigencia.Id) "
                 "WHERE PessoaPasse.Confirmado AND PessoaPasse.Id = :PessoaPasse_Id "
                 "AND (Vigencia.DataInicial IS NULL OR Vigencia.DataInicial <= CURRENT_DATE) "
                 "AND (Vigencia.DataFinal IS NULL OR Vigencia.DataFinal >= CURRENT_DATE)");
        q.ParamByName("PessoaPasse_Id").SetAsInteger(E.DadosPasseLivre.Id);
        q.Open();
        if (!q.Eof() && !q.Fields(0).IsNull() &&
            platform::DateOf(q.Fields(0).AsDateTime()).Value < platform::DateOf(E.DataViagem).Value)
            throw platform::Exception("Este passe esta com a vigência vencida para esta data de viagem.");
    }

    const std::string modelo = platform::Trim(E.Modelo_Codigo);
    if (Pacote()) {
        if (E.TipoConfirmacao == tpVenda) {
            N = E.FImpresso.Bilhete_Numero;
        } else {
            E.FImpresso.Empresa_Codigo = E.Empresa_Codigo;
            E.FImpresso.Modelo_Codigo = E.Modelo_Codigo;
            E.FImpresso.Serie_Codigo = E.Serie_Codigo;
            E.FImpresso.Bilhete_Numero = E.Bilhete_Inicial;
            N = E.Bilhete_Inicial;
        }
    } else if (!Numerado(modelo)) {
        E.FImpresso.Empresa_Codigo = E.Empresa_Codigo;
        E.FImpresso.Modelo_Codigo = E.Modelo_Codigo;
        E.FImpresso.Serie_Codigo = E.Serie_Codigo;
        E.FImpresso.Bilhete_Numero = E.Bilhete_Inicial;
        N = E.Bilhete_Inicial;
    } else {
        const std::string empresa = modelo == "TURISMO" ? E.FImpresso.Empresa_Codigo : E.Empresa_Codigo;
        auto b = Numerar(empresa, modelo, E.Empresa_Codigo, E.Origem_Codigo);
        E.FImpresso.Empresa_Codigo = b->Codigo;
        E.FImpresso.Modelo_Codigo = b->Modelo;
        E.FImpresso.Serie_Codigo = b->Serie;
        E.FImpresso.Bilhete_Numero = platform::StrToInt(b->Bilhete);
    }

    if (E.Conexao_Id > 0) {
        // The trip of the leg that carries the connection discount (0 when none), as the
        // schedule module answers it to the point of sale.
        L = apoio.Horarios.VerificaHorarioConexaoDesconto(E.Conexao_Id);
        if (!habilitaConexao) {
            TKaDescontoRegra efetivo;
            if (M.Forma == TForma::TarifaFixa) {
                efetivo = BuscaFixa(nullptr).DescontoBusca.Efetivo;
            } else {
                BuscaPipeline(nullptr);
                efetivo = FV.Efetivo;
            }
            if (efetivo.Percentagem > Currency()) {
                Pc = efetivo.Percentagem;
                T = efetivo.TipoTarifa;
            }
        }
    }
}

TTarifaDesconto_v2 TConfirmacao::BuscaFixa(const TPoltronaMarcada* m) {
    TTarifaDesconto_v2 td;
    TSMEvento& evento = apoio.Evento;
    td.Linha_Codigo = E.Linha_Codigo;
    td.DataViagem = E.DataHoraViagem;
    td.DataVenda = E.DataVenda;
    td.Categoria_Codigo = E.Categoria;
    if (m) {
        td.Linha_Codigo = m->Linha_Codigo;
        td.DataViagem = m->DataHoraViagem;
        td.Categoria_Codigo = m->Categoria_Codigo;
    }
    const platform::TDateTime saida = m ? m->DataHoraSaida : E.DataHoraSaida;
    if (Pacote()) {
        td.DataSaida = td.HoraSaida = saida;
    } else {
        td.DataSaida = platform::DateOf(saida);
        td.HoraSaida = platform::TimeOf(saida);
    }
    td.TipoVeiculo_Id = evento.TipoVeiculo_Id(td.Categoria_Codigo);
    td.BuscarLinhaEstadual = true;
    td.MelhorIdade = E.MelhorIdade;
    td.MostrarMsgErro = true;
    if (m) {
        td.Origem_Codigo = m->Origem_Codigo;
        td.Destino_Codigo = m->Destino_Codigo;
        td.Embarque_Codigo = m->Embarque_Codigo;
        td.Desembarque_Codigo = m->Desembarque_Codigo;
    } else {
        td.TemConexao = true;
        td.MelhorIdade = false;
        td.Conexao_Origem = td.Conexao_Embarque = Pacote() ? E.Origem_Codigo : E.ConexaoOrigem_Codigo;
        td.Conexao_Destino = td.Conexao_Desembarque = Pacote() ? E.Destino_Codigo : E.ConexaoDestino_Codigo;
    }
    td.DescontoAutorizado.Empresa_Codigo = E.FImpresso.Empresa_Codigo;
    td.DescontoAutorizado.Modelo_Codigo = E.FImpresso.Modelo_Codigo;
    td.DescontoAutorizado.Serie_Codigo = E.FImpresso.Serie_Codigo;
    td.DescontoAutorizado.Bilhete_Codigo = std::to_string(E.FImpresso.Bilhete_Numero);
    TDescontoBusca& b = td.DescontoBusca;
    b.Tipos = "dtEfetivo";
    b.Horario_Sentido = m ? m->Sentido : E.Sentido;
    b.Agencia_Codigo = E.Agencia_Codigo;
    b.TipoAproveitamento = E.Aproveitamento;
    b.Funcionario_Id = E.Sessao.Funcionario_Id;
    b.TipoVeiculo_Id = m ? td.TipoVeiculo_Id : 0;
    b.Poltrona = E.MelhorIdade || !m ? 0 : m->Poltrona;
    b.VendaCasada = Pacote() ? vendaCasada && contador == 1 : E.VendaCasada;
    b.ExclusivoConexao = td.TemConexao;
    try {
        auto tarifa = platform::rpc::ServerModule::Create<TSMTarifa>();
        tarifa->BuscarTarifaDesconto_v2(td);
    } catch (const std::exception& e) {
        throw platform::Exception(platform::MessageOf(e));
    }
    return td;
}

void TConfirmacao::BuscaPipeline(const TPoltronaMarcada* m) {
    FV = TTarifaV1();
    FV.Linha_Codigo = E.Linha_Codigo;
    FV.Origem_Codigo = E.Origem_Codigo;
    FV.Destino_Codigo = E.Destino_Codigo;
    FV.Embarque_Codigo = E.Embarque_Codigo;
    FV.Desembarque_Codigo = E.Desembarque_Codigo;
    FV.Categoria_Codigo = E.Categoria;
    FV.Horario_Id = E.Horario_Id;
    FV.Horario_Sentido = E.Sentido;
    FV.Poltrona = E.MelhorIdade ? 0 : E.PoltronaSelecionada;
    FV.DataOperacao = E.DataVenda;
    const platform::TDateTime diaViagem = platform::DateOf(E.DataHoraViagem);
    if (diaViagem.Value != 0 && apoio.Verificacoes.VendaPorDataViagemVigencia(diaViagem)) FV.DataOperacao = diaViagem;
    FV.DataViagem = E.DataHoraViagem;
    FV.DataVenda = E.DataVenda;
    if (Pacote()) {
        FV.DataSaida = platform::DateOf(E.DataHoraSaida);
        FV.HoraSaida = platform::TimeOf(E.DataHoraSaida);
    } else {
        FV.HoraViagem = E.DataHoraViagem;
        FV.DataSaida = FV.HoraSaida = E.DataHoraSaida;
        FV.eVendaCasada = E.VendaCasada;
    }
    FV.BuscarLinhaEstadual = true;
    FV.Agencia_Id = E.Sessao.Seccionamento_Id;
    if (Pacote()) {
        platform::Query q(VelumarServidor->ConexaoMysqlLeitura());
        q.SetSQL("SELECT Id FROM Linha WHERE Codigo = :Codigo");
        q.ParamByName("Codigo").SetAsString(E.Linha_Codigo);
        q.Open();
        FV.Linha_Id = q.Eof() ? 0 : q.Fields(0).AsInteger();
        FV.Viagem_Id = m ? m->Viagem_Id : 0;
    } else {
        FV.Linha_Id = E.Linha_Id;
        FV.Viagem_Id = !m && M.ViagemZeroNaConexao ? 0 : E.Viagem_Id;
    }
    FV.Sessao = E.Sessao;
    FV.TipoAproveitamento = E.Aproveitamento;
    FV.eExclusivoConexao = !m;
    if (!m && !Pacote()) {
        FV.Conexao_Origem = E.ConexaoOrigem_Codigo;
        FV.Conexao_Destino = E.ConexaoDestino_Codigo;
        FV.Conexao_Embarque = E.ConexaoEmbarque_Codigo;
        FV.Conexao_Desembarque = E.ConexaoDesembarque_Codigo;
    }
    if (M.eDescontoConexao) FV.eDescontoConexao = !m || (E.Conexao_Id > 0 && !habilitaConexao);
    FV.eAcaoPromocional = E.AcaoPromocional;
    FV.AcaoPromocional_Id = E.AcaoPromocional_Id;
    FV.ePasseDeficienteParcial = E.PasseDeficienteParcial;
    FV.eIdosoParcial = E.IdosoParcial;
    FV.eJovemParcial = E.JovemParcial;
    FV.eEstudanteParcial = E.EstudanteParcial;
    FV.ePasseDeficiente = E.PasseDeficiente;
    FV.eMelhorIdade = M.eMelhorIdade && E.MelhorIdade;
    FV.eCalcularBeneficios = true;
    FV.eMemoriaDeCalculo = M.eMemoriaDeCalculo;
    {
        auto p = platform::rpc::ServerModule::Create<TSMPrecificacao>();
        p->BuscarTarifaDescontoV1(FV, true);
    }
    if (M.RepreciarSemServico && FV.Tarifa <= Currency()) {
        FV.ePrecificacaoZozidIdoz = false;
        FV.ePrecificacao = false;
        auto p = platform::rpc::ServerModule::Create<TSMPrecificacao>();
        p->BuscarTarifaDescontoV1(FV, false);
    }
}

void TConfirmacao::Passageiros(const TPoltronaMarcada&) {
    const bool passe = E.PasseDeficiente || E.PasseLivre || (Pacote() && E.PasseDeficienteParcial);
    if (!passe) return;
    const TPasseLivre& p = E.DadosPasseLivre;
    Grava("Passageiro_Nome", S(p.Pessoa_Nome));
    Grava("Passageiro_CPF", S(p.Pessoa_CPF));
    Grava("Passageiro_RG", S(p.Pessoa_RG));
    Grava("Passageiro_Telefone", S(p.Pessoa_Telefone));
    Grava("Passageiro_Celular", S(p.Pessoa_Celular));
    Grava("Passageiro_Email", S(p.Pessoa_Email));
    Grava("Pessoa_Id", I(p.Pessoa_Id));
    // A disabled passenger's companion travels on the next seat of the sale (the next two
    // of a connection).
    const bool acompanhante = Pacote() && (E.PasseDeficiente || E.PasseDeficienteParcial) &&
                              !p.Pessoa_Acompanhante.empty() &&
                              (contador == 1 || (E.Conexao_Id > 0 && contador == 2));
    if (acompanhante) {
        Grava("Passageiro_Nome", S(p.Pessoa_Acompanhante));
        Grava("Passageiro_RG", S(""));
        Grava("Passageiro_Telefone", S(""));
        Grava("MotivoViagem", S(consultasprecificacao::ViagemMotivoTipo_Acompanhante_Descricao()));
    }
    if (linha.Valor("Passageiro_OrgaoExp").AsString().empty()) Grava("Passageiro_OrgaoExp", S("RG"));
}

void TConfirmacao::Registrada(const TPoltronaMarcada& m, platform::MemTable& t) {
    auto texto = [&](const char* c) { return t.FieldByName(c).AsString(); };
    int32_t poltrona = 0;
    if (!platform::TryStrToInt(platform::Trim(texto("Poltrona")), poltrona)) poltrona = 0;
    if (poltrona > 0) throw platform::Exception(Formatar("A passagem %d não pode ser confirmada porque já está marcada.", N));
    if (!apoio.Verificacoes.VerificarPermissao("actMarcarPassagemNaoEmbarcada", E.Sessao.Usuario_Id) &&
        !t.FieldByName("Viagem").IsNull() && !t.FieldByName("HorPart").IsNull() && t.FieldByName("Poltrona").IsNull())
        // The running form is the one refused, also past the first seat.
        throw platform::Exception(
            Formatar("A passagem %d não pode ser confirmada porque é uma passagem não embarcada.", N));
    if (texto("TipoBilh") == "13")
        throw platform::Exception(Formatar("A passagem %d não pode ser confirmada porque é de excesso de bagagem.", N));
    if (texto("CodEmb") != m.Embarque_Codigo)
        throw platform::Exception("Não é permitido alterar o embarque da passagem " + std::to_string(N) + ".");
    if (texto("Desemb") != m.Desembarque_Codigo)
        throw platform::Exception("Não é permitido alterar o desembarque da passagem " + std::to_string(N) + ".");
    auto moeda = [&](const char* c) { return t.FieldByName(c).IsNull() ? Currency() : t.FieldByName(c).AsCurrency(); };
    Grava("DataVenda", t.FieldByName("Venda").Value());
    Grava("Passageiro_Nome", S(texto("NomePass")));
    Grava("Passageiro_Telefone", S(texto("Fone")));
    Grava("Passageiro_Celular", S(texto("Celular")));
    Grava("Passageiro_Email", S(texto("Email")));
    const std::string doc = texto("NumDoc");
    std::string digitos;
    for (char ch : doc)
        if (ch >= '0' && ch <= '9') digitos += ch;
    if (ValidarCPF(digitos)) {
        Grava("Passageiro_CPF", S(doc));
        Grava("Passageiro_OrgaoExp", S("RG"));
        Grava("Passageiro_RG", S(""));
    } else {
        const std::string cpf = texto("CPF");
        Grava("Passageiro_CPF", S(cpf.empty() ? "000.000.000-00" : cpf));
        std::string orgao = texto("OrgExp");
        bool conhecido = false;
        for (const char* o : {"RG", "CNH", "CTPS", "PASSAP", "OUTROS"}) conhecido = conhecido || platform::SameText(orgao, o);
        Grava("Passageiro_OrgaoExp", S(conhecido ? orgao : "RG"));
        Grava("Passageiro_RG", S(doc));
    }
    Grava("TarifaTela", C(moeda("Tarifa")));
    Grava("DescontoRecurso", C(moeda("DescontoRecurso")));
    Grava("DescontoEfetivo", C(moeda("DescontoEfetivo")));
    Grava("DescontoAutorizado", C(moeda("DescontoAutorizado")));
    Grava("DescontoLimite", C(moeda("DescontoLimite")));
    Grava("Seguro", C(moeda("Seguro")));
    Grava("SeguroTemp", C(moeda("Seguro")));
    Grava("TaxaEmbarque", C(moeda("TaxaEmb")));
    Grava("TaxaEmbarqueTemp", C(moeda("TaxaEmb")));
    Grava("Adicional", C(moeda("Pedagio") + moeda("Balsa")));
    Grava("AdicionalTemp", C(moeda("Pedagio") + moeda("Balsa")));
    Grava("Registrada", Variant(true));
    GravaSe("Pedagio", C(moeda("Pedagio")));
    GravaSe("PedagioTemp", C(moeda("Pedagio")));
    GravaSe("Balsa", C(moeda("Balsa")));
    GravaSe("BalsaTemp", C(moeda("Balsa")));
}

void TConfirmacao::Assento(const TPoltronaMarcada& m) {
    // Each seat starts from nothing: no fare, reduction, discount or benefit of the seat
    // before it.
    F = R = Ef = V = Currency();
    intraestadual = conexaoAplicada = false;
    if (Pacote() && !fiscal) {
        if (E.Conexao_Id > 0 || idaEVolta) {
            E.FImpresso.Empresa_Codigo = m.Codigo;
            E.FImpresso.Modelo_Codigo = m.Modelo;
            E.FImpresso.Serie_Codigo = m.Serie;
            E.FImpresso.Bilhete_Numero = m.Bilhete;
            N = m.Bilhete;
        } else if (E.TipoConfirmacao == tpConfirmacao) {
            apoio.Impressos.VerificarImpresso(E.Agencia_Codigo, E.FImpresso.Empresa_Codigo, E.FImpresso.Modelo_Codigo,
                                              E.FImpresso.Serie_Codigo, N, E.IdosoGratuito, E.FImpresso, E.Sessao);
        }
    }
    linha.NovaLinha();
    Grava("Viagem_Id", I(m.Viagem_Id));
    Grava("Empresa_Codigo", S(m.Empresa_Codigo));
    Grava("Linha_Codigo", S(m.Linha_Codigo));
    Grava("Linha_Descricao", S(m.Linha_Descricao));
    Grava("Prefixo", S(m.Linha_Prefixo));
    Grava("Sentido", S(m.Sentido));
    Grava("Categoria_Codigo", S(m.Categoria_Codigo));
    Grava("Origem_Codigo", S(m.Origem_Codigo));
    Grava("Destino_Codigo", S(m.Destino_Codigo));
    Grava("Embarque_Codigo", S(m.Embarque_Codigo));
    Grava("Desembarque_Codigo", S(m.Desembarque_Codigo));
    if (M.ColunaOperacaoSimultanea) Grava("eOperacaoSimultanea", Variant(E.eOperacaoSimultanea));
    const std::string origem = m.Origem_Codigo + " - " + NomeSeccionamento(m.Origem_Codigo);
    const std::string destino = m.Destino_Codigo + " - " + NomeSeccionamento(m.Destino_Codigo);
    Grava("Origem_Nome", S(origem));
    Grava("Destino_Nome", S(destino));
    Grava("Embarque_Nome", S(platform::SameText(m.Embarque_Codigo, m.Origem_Codigo)
                                 ? origem
                                 : m.Embarque_Codigo + " - " + NomeSeccionamento(m.Embarque_Codigo)));
    Grava("Desembarque_Nome", S(platform::SameText(m.Desembarque_Codigo, m.Destino_Codigo)
                                    ? destino
                                    : m.Desembarque_Codigo + " - " + NomeSeccionamento(m.Desembarque_Codigo)));
    Grava("DataHoraSaida", Variant(m.DataHoraSaida));
    Grava("DataHoraViagem", Variant(m.DataHoraViagem));
    Grava("Poltrona", I(m.Poltrona));
    if (!Param().AsBoolean("MotivoViagemObrigatorio"))
        Grava("MotivoViagem", S(consultasprecificacao::ViagemMotivoTipo_Descricao_Default()));
    if (Param().AsBoolean("IdosoParcialConexaoEstadual") && E.IdosoParcial && M.Forma == TForma::TarifaFixa)
        intraestadual = platform::SameText(UFSeccionamento(m.Destino_Codigo), UFSeccionamento(m.Origem_Codigo));

    const std::string modelo = platform::Trim(Pacote() ? m.Modelo : E.Modelo_Codigo);
    if (Numerado(modelo)) {
        auto b = Pacote() ? Numerar(E.FImpresso.Empresa_Codigo, modelo, m.Empresa_Codigo, m.Origem_Codigo)
                          : Numerar(E.FImpresso.Empresa_Codigo, modelo, E.Empresa_Codigo, E.Origem_Codigo);
        Grava("Bilhete_Empresa", S(b->Codigo));
        Grava("Bilhete_Modelo", S(b->Modelo));
        Grava("Bilhete_Serie", S(b->Serie));
        Grava("Bilhete_Numero", I(platform::StrToInt(b->Bilhete)));
    } else if (Pacote()) {
        Grava("Bilhete_Empresa", S(E.FImpresso.Empresa_Codigo));
        Grava("Bilhete_Modelo", S(E.FImpresso.Modelo_Codigo));
        Grava("Bilhete_Serie", S(E.FImpresso.Serie_Codigo));
        Grava("Bilhete_Numero", I(N));
    } else {
        Grava("Bilhete_Empresa", S(E.Empresa_Codigo));
        Grava("Bilhete_Modelo", S(E.Modelo_Codigo));
        Grava("Bilhete_Serie", S(E.Serie_Codigo));
        Grava("Bilhete_Numero", I(N));
    }
    Passageiros(m);
    Grava("Marcacao_Sentido", S(m.Marcacao_Sentido));

    std::optional<platform::MemTable> registrada;
    if (E.TipoConfirmacao == tpConfirmacao) {
        char numero[16];
        std::snprintf(numero, sizeof numero, "%010d", N);
        const Variant p =
            apoio.Poltronas.VerificarPassagem(E.FImpresso.Empresa_Codigo, Alinhado(E.FImpresso.Modelo_Codigo, 10),
                                              Alinhado(E.FImpresso.Serie_Codigo, 5), numero);
        registrada.emplace();
        platform::DataPacket::FromVariant(p)->LoadIntoMemTable(*registrada);
        registrada->First();
    }
    if (!registrada || registrada->RecordCount() == 0 || !E.FImpresso.Utilizado)
        Precificar(m);
    else
        Registrada(m, *registrada);

    Grava("Semaforo_Id", I(m.Semaforo_Id));
    Grava("TarifaPadrao", linha.Valor("TarifaTela"));
    linha.Confirmar();
    ++N;
    ++contador;
}

void TConfirmacao::Precificar(const TPoltronaMarcada& m) {
    if (M.Forma == TForma::TarifaFixa) {
        const TTarifaDesconto_v2 td = BuscaFixa(&m);
        BeneficiosFixos(m, td);
        Cauda(m, &td);
    } else {
        BuscaPipeline(&m);
        BeneficiosPipeline(m);
        Cauda(m, nullptr);
    }
}

void TConfirmacao::BeneficiosFixos(const TPoltronaMarcada& m, const TTarifaDesconto_v2& td) {
    Grava("DescontoAutorizado", C(Currency()));
    const Currency descEfetivo = td.DescontoProgressivo.DescEfetivo;
    const bool liquida = td.DescontoProgressivo.DesctoEfetivo.TipoTarifa == "Líquida";
    bool acao = false;
    if (E.AcaoPromocional) {
        platform::Query q(VelumarServidor->ConexaoMysqlGravacao());
        dadosreferencia::AbrirVendaBilheteAcaoPromocional(q, VelumarServidor->ConexaoMysqlGravacao(),
                                                            E.AcaoPromocional_Id);
        // A rule without its sale row prices the seat as an ordinary one.
        if (!q.Eof()) {
            acao = true;
            const Currency d = q.FieldByName("DescontoValor").AsCurrency();
            const bool valor = q.FieldByName("DescontoTipo").AsInteger() == 1;
            const Currency base = q.FieldByName("PermitirAplicarDesconto").AsInteger() == 1 ? td.Tarifa : td.TarifaReal;
            const bool sobre = q.FieldByName("PermitirAplicarDesconto").AsInteger() == 1;
            if (valor) {
                F = R2(base - d);
                Grava("DescontoValor", C(d));
            } else {
                V = R2((long double)d.ToDouble() / 100.0L * base.ToDouble());
                Grava("DescontoPercentagem", C(d));
                F = R2(base - V);
                Grava("DescontoValor", C(V));
            }
            R = sobre ? R2(td.DescontoRecurso) : Currency();
            Ef = sobre ? R2(descEfetivo) : Currency();
            Grava("TarifaReal", C(td.TarifaReal));
            Grava("TarifaPromocional", C(F));
            Grava("TarifaTipo", S("Líquida"));
            Grava("RecursoTipo", S("Líquida"));
            Grava("DescontoMsgPassagem", S(q.FieldByName("BilheteMensagem").AsString()));
        }
    }
    auto melhorIdade = [&] {
        std::string msg;
        if (!apoio.Regras.VerificarRegraMelhorIdade(m.Linha_Codigo, E.Sessao.Seccionamento_Id, msg, m.DataHoraViagem,
                                                    platform::TimeOf(m.DataHoraSaida)))
            throw platform::Exception(msg);
        const Currency M_ = Param().AsCurrency("MelhorIdadeDescontoPercentual");
        R = R2(td.DescontoRecurso);
        Ef = R2(descEfetivo);
        if (intraestadual) {
            F = R2(Pacote() ? td.TarifaReferencial : td.TarifaReal);
        } else {
            F = R2(td.Tarifa);
            if (R != Currency()) {
                if (R > Currency()) F = F - R;
                V = Pct(M_, F);
                F = R2(td.TarifaReal) - V;
            } else {
                F = F - Ef;
                V = Pct(M_, F);
                F = F - V;
                if (liquida) {
                    Grava("DescontoLiquido", C(td.DescontoValor));
                    Ef = Currency();
                } else {
                    F = F + Ef;
                }
            }
        }
        Grava("Tipo", S("5"));
        Grava("TarifaPromocional", C(F));
        Grava("TarifaTipo", S(td.TipoTarifa));
        Grava("RecursoTipo", S(td.TipoRecurso));
        Grava("DescontoValor", C(V));
        Grava("DescontoPercentagem", C(M_));
        Grava("DescontoMsgPassagem", S(""));
    };
    auto metade = [&](bool efetivo) {
        F = R2((long double)td.TarifaReferencial.ToDouble() / 2);
        R = R2((long double)td.DescontoRecurso.ToDouble() / 2);
        if (efetivo) Ef = R2((long double)descEfetivo.ToDouble() / 2);
    };
    auto comum = [&] {
        if (!E.PasseDeficiente) {
            busca = TDescontoBusca();
            busca.Tipos = "dtAutorizado";
            busca.DataViagem = E.DataHoraViagem;
            busca.DataVenda =
                E.DataHoraViagem.Value != 0 && apoio.Verificacoes.VendaPorDataViagemVigencia(E.DataHoraViagem)
                    ? E.DataHoraViagem
                    : E.DataVenda;
            busca.Bilhete.Empresa = E.FImpresso.Empresa_Codigo;
            busca.Bilhete.Modelo = E.FImpresso.Modelo_Codigo;
            busca.Bilhete.Serie = E.FImpresso.Serie_Codigo;
            busca.Bilhete.Numero = N;
            busca.Agencia_Codigo = E.Agencia_Codigo;
            busca.Linha_Codigo = m.Linha_Codigo;
            busca.DataSaida = busca.HoraSaida = m.DataHoraSaida;
            busca.Horario_Sentido = m.Sentido;
            busca.Origem_Codigo = m.Origem_Codigo;
            busca.Destino_Codigo = m.Destino_Codigo;
            busca.Embarque_Codigo = m.Embarque_Codigo;
            busca.Desembarque_Codigo = m.Desembarque_Codigo;
            try {
                auto desconto = platform::rpc::ServerModule::Create<TSMDesconto>();
                desconto->Buscar(busca);
            } catch (const std::exception& e) {
                throw platform::Exception(platform::MessageOf(e));
            }
            Grava("DescontoAutorizado", C(busca.Autorizado));
        }
        F = R2(td.Tarifa);
        R = R2(td.DescontoRecurso);
        Ef = R2(descEfetivo);
        if (liquida) Grava("DescontoLiquido", C(td.DescontoValor));
    };

    if (acao) {
    } else if (Pacote()) {
        if (E.MelhorIdade) {
            melhorIdade();
        } else if (E.IdosoParcial) {
            if (intraestadual) {
                F = R2(td.TarifaReferencial);
                R = R2(td.DescontoRecurso);
            } else {
                metade(false);
            }
        } else if (E.JovemParcial || E.EstudanteParcial || E.PasseDeficienteParcial) {
            E.Jovem = false;
            metade(true);
        } else {
            comum();
        }
    } else {
        if (E.PasseDeficienteParcial) {
            metade(false);
        } else if (E.IdosoParcial) {
            if (E.MelhorIdade)
                melhorIdade();
            else
                metade(false);
        } else if (E.JovemParcial || E.EstudanteParcial) {
            E.Jovem = false;
            metade(true);
        } else {
            comum();
        }
    }

    const bool promoOuMI = acao || E.MelhorIdade;
    if (E.Conexao_Id < 1) {
        Grava("Desconto_Id", I(td.DescontoBusca.Efetivo.Id));
        Grava("TarifaReal", C(td.TarifaReal));
        if (!promoOuMI) {
            Grava("TarifaPromocional", C(td.TarifaPromocional));
            Grava("TarifaTipo", S(td.TipoTarifa));
            GravaSe("RecursoTipo", S(td.TipoRecurso));
            Grava("DescontoValor", C(td.DescontoValor));
            Grava("DescontoPercentagem", C(td.DescontoPercentagem));
            Grava("DescontoMsgPassagem", S(td.DescontoMsgPassagem));
        }
        Grava("DescontoBeneficio", C(td.DescontoBeneficio));
        Grava("ValorTotalPago", I(0));
    } else if (E.MelhorIdade || E.IdosoParcial) {
        if (Pacote()) {
            Grava("Desconto_Id", I(td.DescontoBusca.Efetivo.Id));
            Grava("TarifaReal", C(td.TarifaReal));
        }
    } else {
        PassoConexao(m, &td);
    }
}

void TConfirmacao::BeneficiosPipeline(const TPoltronaMarcada& m) {
    TTarifaCalculadaV1& TC = FV.TarifaCalculada;
    if (M.SeguroViagem) Grava("SeguroViagem", I(0));
    if (M.RegraSoId) {
        GravaSe("Precificacao_Id", I(FV.Precificacao_Id));
    } else if (FV.ePrecificacao) {
        GravaSe("Precificacao_Id", I(FV.Precificacao_Id));
        GravaSe("MemoriaDeCalculo", S(FV.MemoriaDeCalculo));
        GravaSe("TarifaPraticada", C(FV.TarifaPraticada));
        GravaSe("TarifaPrecificada", C(FV.TarifaPagar));
    }
    if (M.ClasseTarifaria && E.ClasseTarifaria_Id != 0) {
        Grava("ClasseTarifaria_Id", I(E.ClasseTarifaria_Id));
        Grava("ClasseTarifaria_Descricao", S(E.ClasseTarifaria_Descricao));
        Grava("ClasseTarifaria_Tipo", S(E.ClasseTarifaria_Tipo));
        Grava("ClasseTarifaria_Percentual", C(E.ClasseTarifaria_Percentual));
        // Kept at the currency's four decimals, not cents.
        const Currency a = Currency::FromDouble(E.ClasseTarifaria_Percentual.ToDouble() / 100.0 * TC.TarifaGravar.ToDouble());
        TC.TarifaGravar = TC.TarifaGravar + a;
        Grava("ClasseTarifaria_ValorAcrescimo", C(a));
    }
    Grava("DescontoAutorizado", C(Currency()));
    const std::string msg = Pacote() ? TC.DescontoMsgPassagem : FV.TarifaPromocionalMsgVigencia;
    if (E.Conexao_Id < 1) {
        if (Pacote() && E.MelhorIdade) {
            Grava("Tipo", S("5"));
            Grava("TarifaPromocional", C(TC.TarifaGravar));
            Grava("TarifaTipo", S("Líquida"));
            GravaSe("RecursoTipo", S(TC.RecursoTipo));
            Grava("DescontoValor", C(TC.DescontoValor));
            Grava("DescontoPercentagem", C(Param().AsCurrency("MelhorIdadeDescontoPercentual")));
            Grava("DescontoMsgPassagem", S("Melhor idade"));
            Grava("TarifaReal", C(FV.TarifaReferencial));
        } else {
            Grava("TarifaReal", C(TC.TarifaReal));
        }
        if (Pacote()) Grava("TarifaTela", C(TC.TarifaGravar));
        Grava("Desconto_Id", I(FV.Efetivo.Id));
        if (!E.AcaoPromocional && !E.MelhorIdade) {
            Grava("TarifaPromocional", C(TC.TarifaPromocional));
            Grava("TarifaTipo", S(TC.TarifaTipo));
            GravaSe("RecursoTipo", S(TC.RecursoTipo));
            Grava("DescontoValor", C(TC.DescontoValor));
            Grava("DescontoPercentagem", C(TC.DescontoPercentual));
            Grava("DescontoMsgPassagem", S(msg));
        }
        Grava("DescontoBeneficio", C(TC.DescontoBeneficio));
        Grava("ValorTotalPago", I(0));
    } else if (E.MelhorIdade || E.IdosoParcial) {
        if (Pacote()) {
            Grava("Desconto_Id", I(FV.Efetivo.Id));
            Grava("TarifaReal", C(TC.TarifaReal));
        }
    } else {
        PassoConexao(m, nullptr);
    }
}

void TConfirmacao::PassoConexao(const TPoltronaMarcada& m, const TTarifaDesconto_v2* td) {
    TTarifaCalculadaV1& TC = FV.TarifaCalculada;
    const bool fixa = td != nullptr;
    const bool marcada = M.PassoConexao == TPassoConexao::Marcada;
    const int32_t descontoId = fixa ? td->DescontoBusca.Efetivo.Id : FV.Efetivo.Id;
    const std::string msg = fixa ? td->DescontoMsgPassagem : marcada ? TC.DescontoMsgPassagem : FV.TarifaPromocionalMsgVigencia;
    const Currency beneficio = fixa ? td->DescontoBeneficio : TC.DescontoBeneficio;
    Grava("Desconto_Id", I(descontoId));
    Grava("ValorTotalPago", I(0));
    if (m.Viagem_Id == L && Pc > Currency()) {
        conexaoAplicada = true;
        Currency b;
        if (fixa)
            b = td->KmRecurso > Currency() ? td->Tarifa : td->TarifaReal;
        else if (marcada)
            b = FV.KmRecurso > Currency() ? FV.Tarifa : FV.TarifaCalc;
        else
            b = TC.TarifaGravar;
        const Currency c = Pct(Pc, b);
        Ef = c;
        if (platform::SameText(T, "Líquida")) {
            if (b > Currency()) b = b - c;
            const std::string propria = fixa ? td->DescontoProgressivo.DesctoEfetivo.TipoTarifa : FV.Efetivo.TipoTarifa;
            if (platform::SameText(propria, "Líquida")) Ef = Currency();
        } else {
            const Currency base = fixa ? td->Tarifa : marcada ? TC.TarifaReal : TC.TarifaGravar;
            b = R2(base) - c;
            R = R2(fixa ? td->DescontoRecurso : TC.DescontoRecurso);
            Ef = Currency();
            if (!fixa && M.PassoConexao == TPassoConexao::Confirmada) TC.TarifaGravar = b;
        }
        F = b;
        Currency real = fixa ? td->TarifaReal : TC.TarifaReal;
        if (!fixa && M.PassoConexao == TPassoConexao::Confirmada) real = F;
        if (M.PassoConexao == TPassoConexao::ConfirmadaPrimeira) real = TC.TarifaGravar;
        Grava("TarifaReal", C(real));
        Grava("TarifaPromocional", C(F));
        Grava("TarifaTipo", S(marcada ? T : std::string("Líquida")));
        Grava("DescontoValor", C(c));
        Grava("DescontoPercentagem", C(Pc));
        Grava("DescontoMsgPassagem", S(msg));
        Grava("DescontoBeneficio", C(beneficio));
        return;
    }
    if (fixa) {
        Grava("TarifaReal", C(td->TarifaReal));
        Grava("TarifaPromocional", C(td->TarifaPromocional));
        Grava("TarifaTipo", S(td->TipoTarifa));
        Grava("DescontoValor", C(td->DescontoValor));
        Grava("DescontoPercentagem", C(td->DescontoPercentagem));
    } else if (marcada) {
        Grava("TarifaReal", C(TC.TarifaReal));
        Grava("TarifaPromocional", C(TC.TarifaPromocional));
        Grava("TarifaTipo", S(TC.TarifaTipo));
        Grava("DescontoValor", C(TC.DescontoValor));
        Grava("DescontoPercentagem", C(TC.DescontoPercentual));
    } else {
        Grava("TarifaReal", C(TC.TarifaGravar));
        Grava("TarifaPromocional", C(TC.TarifaGravar));
        Grava("TarifaTipo", S("Líquida"));
        Grava("DescontoValor", C(TC.DescontoValor));
        Grava("DescontoPercentagem", C(TC.DescontoPercentual));
    }
    Grava("DescontoMsgPassagem", S(msg));
    Grava("DescontoBeneficio", C(beneficio));
}

void TConfirmacao::Contrato(const TPoltronaMarcada&, Currency seguro, Currency adicional) {
    TContrato& k = E.Contrato;
    k.ValorAcrescimo = k.ValorDesconto = Currency();
    if (!k.AssumeRegraDescto) R = Ef = Currency();
    if (!k.Liberado) {
        if (!k.Origem_Codigo.empty() && !k.Destino_Codigo.empty()) {
            if (k.Itinerario_Valor > Currency()) F = k.Itinerario_Valor - seguro - adicional;
            if (k.Itinerario_Id > 0) Grava("Contrato_ItinerarioID", I(k.Itinerario_Id));
        }
        if (k.Saldo > Currency()) {
            const Currency porAssento = F - R - Ef - Coluna("DescontoAutorizado") - Coluna("DescontoLimite") +
                                        Coluna("TaxaEmbarque") + Coluna("Seguro") + Coluna("Adicional");
            // The packet family reserves the balance for every marked seat of the call.
            const Currency necessario = Currency::FromRaw(porAssento.Raw() * (Pacote() ? marcadas : 1));
            if (k.Saldo < necessario) throw platform::Exception("Saldo insuficiente.");
        }
    }
    if (k.PercAcrescimo > Currency()) {
        k.ValorAcrescimo = R1(Pct(k.PercAcrescimo, F));
        F = F + k.ValorAcrescimo;
        Grava("Contrato_ValorAcrescimo", C(k.ValorAcrescimo));
    }
    if (k.PercDesconto > Currency()) {
        if (k.PercDesconto >= Currency(100)) {
            k.ValorDesconto = F;
            F = Currency();
        } else {
            k.ValorDesconto = R1(Pct(k.PercDesconto, F));
            F = F - k.ValorDesconto;
        }
        Grava("Contrato_ValorDesconto", C(k.ValorDesconto));
    }
}

void TConfirmacao::Cauda(const TPoltronaMarcada& m, const TTarifaDesconto_v2* td) {
    TTarifaCalculadaV1& TC = FV.TarifaCalculada;
    const bool fixa = td != nullptr;
    if (!fixa && M.TaxaZeroIdoso && E.IdosoGratuito) FV.TaxaEmbarque = Currency();
    const Currency seguro = fixa ? td->Seguro : FV.Seguro;
    const Currency adicional = fixa ? td->Adicional : FV.Adicional;
    const Currency taxa = fixa ? td->TaxaEmbarque : FV.TaxaEmbarque;
    const Currency pedagio = fixa ? td->Pedagio : FV.Pedagio;
    const Currency balsa = fixa ? td->Balsa : FV.Balsa;
    Grava("Seguro", C(seguro));
    Grava("SeguroTemp", C(seguro));
    Grava("Adicional", C(adicional));
    Grava("AdicionalTemp", C(adicional));
    Grava("TaxaEmbarque", C(taxa));
    Grava("TaxaEmbarqueTemp", C(taxa));
    GravaSe("Pedagio", C(pedagio));
    GravaSe("PedagioTemp", C(pedagio));
    GravaSe("Balsa", C(balsa));
    GravaSe("BalsaTemp", C(balsa));

    if (E.Contrato.Id > 0) {
        // The pipeline prices into TC: its contract works on the fare it recorded, or on the
        // connection leg's fare when that step set one.
        if (!fixa && !conexaoAplicada) F = TC.TarifaGravar;
        Contrato(m, seguro, adicional);
    }

    const Currency X = fixa ? F : TC.TarifaGravar;
    TSMEvento& evento = apoio.Evento;
    Currency base = X;
    const double aliquota = evento.ICMSUFEquivalencia_Seccionamento(m.Origem_Codigo, m.Destino_Codigo);
    const Currency reduzida = evento.ValorReducaoBaseDeCalculoUF(m.Origem_Codigo, m.Destino_Codigo, base);
    Grava("ICMS", Variant(R2((long double)aliquota * reduzida.ToDouble() / 100.0L).ToDouble()));
    Grava("Outros", Variant(Pct(Param().AsCurrency("OutrosTributos"), X).ToDouble()));

    const bool parcial = (E.IdosoParcial || E.JovemParcial || E.EstudanteParcial || E.PasseDeficienteParcial) &&
                         !E.MelhorIdade;
    const int32_t descontoId = fixa ? td->DescontoBusca.Efetivo.Id : FV.Efetivo.Id;
    if (parcial) {
        Grava("Desconto_Id", I(descontoId));
        Grava("DescontoAutorizado", C(Currency()));
        Grava("ValorTotalPago", I(0));
        Grava("DescontoMsgPassagem", S(""));
        if (fixa) {
            Grava("TarifaReal", C(td->TarifaReferencial));
            Grava("TarifaPromocional", C(Pacote() ? td->TarifaPromocional : F));
            Grava("TarifaTipo", S(td->TipoTarifa));
            Grava("DescontoValor", C(td->DescontoValor));
            Grava("DescontoPercentagem", C(td->DescontoPercentagem));
            Grava("DescontoBeneficio", C(Currency()));
            if (!Pacote()) {
                Grava("DescontoRecurso", C(Currency()));
                Grava("DescontoEfetivo", C(Currency()));
                Grava("TarifaTela", C(Currency()));
            }
        } else if (Pacote()) {
            Grava("TarifaReal", C(TC.TarifaGravar + TC.TarifaGravar));
            Grava("TarifaPromocional", C(TC.TarifaGravar));
            Grava("TarifaTipo", S(TC.TarifaTipo));
            Grava("DescontoValor", C(TC.TarifaGravar));
            Grava("DescontoPercentagem", C(Currency(50)));
            Grava("DescontoMsgPassagem", S("Idoso Parcial"));
            Grava("DescontoBeneficio", C(TC.TarifaGravar));
        } else {
            Grava("TarifaReal", C(TC.TarifaReal));
            Grava("TarifaPromocional", C(TC.TarifaGravar));
            Grava("TarifaTipo", S("Líquida"));
            Grava("DescontoValor", C(TC.TarifaReal - TC.TarifaGravar));
            Grava("DescontoPercentagem", C(Currency(50)));
            Grava("DescontoRecurso", C(Currency()));
            Grava("DescontoEfetivo", C(Currency()));
            Grava("DescontoBeneficio", C(Currency()));
            Grava("TarifaTela", C(TC.TarifaGravar));
            Grava("TarifaGravar", C(TC.TarifaGravar));
        }
    }

    const bool gratuito = (E.IdosoGratuito || E.Militar || E.Jovem || E.PasseDeficiente ||
                           (M.GratuitoCrianca && E.Crianca) || (M.GratuitoAcao && E.AcaoPromocional)) &&
                          !E.MelhorIdade;
    if (gratuito) {
        Grava("DescontoRecurso", C(Currency()));
        Grava("DescontoEfetivo", C(Currency()));
        Grava("DescontoAutorizado", C(Currency()));
        if (fixa) {
            Grava("TarifaReal", C(td->TarifaReal));
            Grava("TarifaPromocional", C(td->TarifaPromocional));
            Grava("TarifaTipo", S(td->TipoTarifa));
            Grava("DescontoValor", C(td->DescontoValor));
            Grava("DescontoPercentagem", C(td->DescontoPercentagem));
            Grava("DescontoMsgPassagem", S(""));
            Grava("DescontoBeneficio", C(td->TarifaReal - td->DescontoValor));
            Grava("ValorTotalPago", I(0));
            Grava("TarifaTela", C(Currency()));
        } else if (M.GratuitoAcao && E.AcaoPromocional) {
            Grava("TarifaReal", C(TC.TarifaReal));
            Grava("TarifaPromocional", C(TC.TarifaReal));
            Grava("TarifaTipo", S(TC.TarifaTipo));
            Grava("DescontoValor", C(TC.DescontoValor));
            Grava("DescontoMsgPassagem", S(TC.DescontoMsgPassagem));
            Grava("DescontoBeneficio", C(TC.DescontoBeneficio));
            Grava("DescontoRecurso", C(TC.DescontoRecurso));
            Grava("DescontoEfetivo", C(TC.DescontoEfetivo));
            Grava("DescontoAutorizado", C(TC.DescontoAutorizado));
            Grava("DescontoPercentagem", C(TC.DescontoPercentual));
            Grava("ValorTotalPago", C(TC.TarifaReal - TC.DescontoValor));
            Grava("TarifaTela", C(TC.TarifaReal - TC.DescontoValor));
        } else {
            const bool pacote = Pacote();
            Grava("TarifaReal", C(pacote ? TC.TarifaReal : TC.TarifaGravar));
            Grava("TarifaPromocional", C(pacote ? TC.TarifaPromocional : TC.TarifaGravar));
            Grava("TarifaTipo", S(TC.TarifaTipo));
            Grava("DescontoValor", C(pacote ? TC.DescontoValor : TC.TarifaGravar));
            Grava("DescontoPercentagem", C(Currency(100)));
            Grava("DescontoMsgPassagem", S("Gratuidade"));
            Grava("DescontoBeneficio", C(pacote ? TC.TarifaReal - TC.DescontoValor : TC.TarifaGravar));
            Grava("ValorTotalPago", I(0));
            Grava("TarifaTela", C(Currency()));
        }
    } else if (!(parcial && !Pacote())) {
        Grava("TarifaTela", C(X));
        Grava("DescontoRecurso", C(fixa ? R : TC.DescontoRecurso));
        Grava("DescontoEfetivo", C(fixa ? Ef : TC.DescontoEfetivo));
    }

    Grava("DescontoLimite", C(Currency()));
    Grava("DataVenda", Variant(E.DataVenda));
    Grava("Registrada", Variant(false));
    if (E.Conexao_Id > 0) Grava("Tipo", S("9"));
    if (platform::SameText(E.Aproveitamento, "mlEspacoMulher")) Grava("Tipo", S("3"));
}

TPoltronaMarcada PoltronaDaEntrada(const TEntradaConfirmacao& E) {
    TPoltronaMarcada m;
    m.Marcacao_Sentido = E.Sentido;
    m.Poltrona = E.PoltronaSelecionada;
    m.Viagem_Id = E.Viagem_Id;
    m.Empresa_Codigo = E.HorarioEmpresa_Codigo;
    m.Linha_Codigo = E.Linha_Codigo;
    m.Linha_Descricao = E.Linha_Descricao;
    m.Linha_Prefixo = E.Linha_Prefixo;
    m.Sentido = E.Sentido;
    m.Categoria_Codigo = E.Categoria;
    m.Origem_Codigo = E.Origem_Codigo;
    m.Destino_Codigo = E.Destino_Codigo;
    m.Embarque_Codigo = E.Embarque_Codigo;
    m.Desembarque_Codigo = E.Desembarque_Codigo;
    m.DataHoraSaida = E.DataHoraSaida;
    m.DataHoraViagem = E.DataHoraViagem;
    m.Modelo = E.Modelo_Codigo;
    m.Semaforo_Id = E.Semaforo_Id;
    return m;
}

}  // namespace

bool ConfirmarMarcacao(TServicoConfirmacao::TApoio& Apoio, TMembroConfirmacao Membro, TEntradaConfirmacao& Entrada,
                       Variant& FcdsPassagem, Variant* FcdsMarcacaoNova, Variant* FcdsMarcacaoConexao,
                       std::string& fMsg, bool VendaCasada, bool IdaEVolta) {
    const TMembro& M = kMembros[static_cast<int>(Membro)];
    fMsg.clear();
    try {
        VelumarServidor->InserirLog(M.Marcador);
        // The seller is the caller: a session object naming another user or agency is refused.
        VerificarPrincipalSessao(Entrada.Sessao);
        TPacotePassagem linha(FcdsPassagem, M.Familia == TFamilia::Pacote);
        TConfirmacao c(Apoio, M, Entrada, linha);
        if (M.Familia == TFamilia::Pacote) {
            TMarcacaoNova marcacao(*FcdsMarcacaoNova, *FcdsMarcacaoConexao, Entrada.Conexao_Id != 0);
            c.Preparar(VendaCasada, IdaEVolta, marcacao.Quantidade());
            TPoltronaMarcada m;
            while (marcacao.Proxima(m)) c.Assento(m);
            *FcdsMarcacaoNova = marcacao.Pacote();
        } else {
            c.Preparar(VendaCasada, IdaEVolta, 1);
            c.Assento(PoltronaDaEntrada(Entrada));
        }
        FcdsPassagem = linha.Pacote();
        return true;
    } catch (const std::exception& e) {
        fMsg = platform::MessageOf(e) + " " + platform::ClassNameOf(e) + " ";
        throw platform::Exception(platform::MessageOf(e));
    }
}
