// uConfirmacaoPoltrona: the seat step every confirmation member runs, its two pricing
// forms (fixed fare, fare pipeline) and the one tail of fees, contract and taxes. The
// members differ only by their row of kMembros. Each seat's steps fill one typed answer
// row (TRespostaPoltrona), written to the client's packet once the seat is priced; a
// recorded ticket and a promotional action are read once into rows of their own.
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
#include "pricing/uServicosPrecificacao.h"
#include "sales/confirmation/uPacotePassagem.h"
#include "sales/queries/uConsultasPrecificacao.h"
#include "schedules/uSMHorarios.h"
#include "host/uDadosReferencia.h"

namespace {

using platform::Currency;
using platform::Variant;

// The family decides where seats come from and how the call is counted: Pacote members walk the
// marking packets and may confirm several seats, Objeto members price the single seat
// PoltronaDaEntrada builds from the input.
enum class TFamilia { Pacote, Objeto };
// The form decides who prices the seat. TarifaFixa returns a TTarifaDesconto_v2 whose address
// travels down as `td`; Pipeline leaves its result in FV and passes a null `td`, so in the shared
// steps a null `td` means "read FV".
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
    // Read by BuscaPipeline only, so it has no effect on a fixed-fare member.
    bool RepreciarSemServico;       // priced again without the outside service at a fare <= 0
    bool ClasseTarifaria;           // fare-class surcharge and columns
    bool RegraSoId;                 // pricing-rule columns: Precificacao_Id only, always
    bool SeguroViagem;              // SeguroViagem 0, unconditionally
    bool eDescontoConexao;          // the pipeline's connection-discount flag
    bool eMelhorIdade;              // the pipeline computes the elderly benefit
    bool eMemoriaDeCalculo;         // the pipeline keeps its calculation trace
    // Consulted for the object family only; the packet family sends trip 0 in the connection
    // search whatever this says.
    bool ViagemZeroNaConexao;       // the connection search goes without the trip
    TPassoConexao PassoConexao;
    bool GratuitoCrianca;           // a child ticket is a free ticket
    bool GratuitoAcao;              // a promotional sale takes the action's columns from the pipeline
    bool TaxaZeroIdoso;             // no boarding fee for a free elderly ticket
    // With the parameter on, DescontoConexao stops before its search, the connection percentage
    // stays zero and each leg keeps the price of its own search.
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
// One decimal, not cents: used for the contract's surcharge and discount, so 4.27 becomes 4.30.
Currency R1(Currency v) { return Currency::FromDouble(double(RoundDecimals(v.ToDouble(), 1))); }
// `p` percent of `x`, rounded to cents: 12.5 percent of 80.40 gives 10.05.
Currency Pct(Currency p, Currency x) { return R2((long double)p.ToDouble() * x.ToDouble() / 100.0L); }

// The first test takes whatever begins with "BPE", the other two need the whole text, and case
// counts. Callers trim first, because the left padding of a stored model would make every test
// fail.
bool Numerado(const std::string& modelo) {
    return modelo.substr(0, 3) == "BPE" || modelo == "VOUCHER" || modelo == "TURISMO";
}

std::string NomeSeccionamento(const std::string& codigo) {
    return NomeDoSeccionamento(*VelumarServidor->ConexaoMysqlLeitura(), codigo);
}

// Queries the read connection on each call. The state found here picks the ticket series in
// Numerar and tells an intrastate trip in Trecho.
std::string UFSeccionamento(const std::string& codigo) {
    return SiglaUFDoSeccionamento(*VelumarServidor->ConexaoMysqlLeitura(), codigo);
}

// Pads on the left and never cuts: "ECF" at width 5 becomes two spaces and "ECF", while a text
// already as long as the width comes back unchanged. The recorded-ticket look-up passes the model
// at 10 and the series at 5.
std::string Alinhado(const std::string& texto, size_t largura) {
    return texto.size() >= largura ? texto : std::string(largura - texto.size(), ' ') + texto;
}

// Replaces the first "%d" only; a template without one comes back as it is.
std::string Formatar(const char* molde, int32_t n) {
    std::string s(molde);
    const size_t p = s.find("%d");
    return p == std::string::npos ? s : s.replace(p, 2, std::to_string(n));
}

// A ticket the typed form already carries, read once from the recorded-ticket look-up.
struct TPassagemRegistrada {
    std::optional<std::string> Poltrona;  // empty: the ticket was never marked
    bool ViagemNula = true, HorPartNula = true;
    std::string TipoBilh, CodEmb, Desemb;
    // Stays unset for a null sale date, and Registrada hands it to the answer row in that state.
    std::optional<platform::TDateTime> Venda;
    std::string NomePass, Fone, Celular, Email, NumDoc, CPF, OrgExp;
    Currency Tarifa, DescontoRecurso, DescontoEfetivo, DescontoAutorizado, DescontoLimite;
    Currency Seguro, TaxaEmb, Pedagio, Balsa;
};

// Reads the row the table stands on, so the caller must have moved to it and checked that there is
// one. Null is kept apart from blank for the seat, the trip and the departure time because
// Registrada decides on that difference.
TPassagemRegistrada LerPassagemRegistrada(platform::MemTable& t) {
    auto texto = [&](const char* c) { return t.FieldByName(c).AsString(); };
    // A null amount counts as zero, which lets Registrada add toll and ferry without testing each
    // one.
    auto moeda = [&](const char* c) { return t.FieldByName(c).IsNull() ? Currency() : t.FieldByName(c).AsCurrency(); };
    TPassagemRegistrada p;
    if (!t.FieldByName("Poltrona").IsNull()) p.Poltrona = texto("Poltrona");
    p.ViagemNula = t.FieldByName("Viagem").IsNull();
    p.HorPartNula = t.FieldByName("HorPart").IsNull();
    p.TipoBilh = texto("TipoBilh");
    p.CodEmb = texto("CodEmb");
    p.Desemb = texto("Desemb");
    if (!t.FieldByName("Venda").IsNull()) p.Venda = t.FieldByName("Venda").AsDateTime();
    p.NomePass = texto("NomePass");
    p.Fone = texto("Fone");
    p.Celular = texto("Celular");
    p.Email = texto("Email");
    p.NumDoc = texto("NumDoc");
    p.CPF = texto("CPF");
    p.OrgExp = texto("OrgExp");
    p.Tarifa = moeda("Tarifa");
    p.DescontoRecurso = moeda("DescontoRecurso");
    p.DescontoEfetivo = moeda("DescontoEfetivo");
    p.DescontoAutorizado = moeda("DescontoAutorizado");
    p.DescontoLimite = moeda("DescontoLimite");
    p.Seguro = moeda("Seguro");
    p.TaxaEmb = moeda("TaxaEmb");
    p.Pedagio = moeda("Pedagio");
    p.Balsa = moeda("Balsa");
    return p;
}

// The sale row of a promotional action, read once.
struct TAcaoVendaBilhete {
    // Money or a percentage, depending on PorValor: 20 means 20.00 off the fare or 20 percent of
    // it.
    Currency DescontoValor;
    bool PorValor = false;     // a value off the fare, else a percentage
    bool SobreTarifa = false;  // applied to the fare after the search's discounts, else to the real fare
    std::string BilheteMensagem;
};

// Takes the first sale row of the action, read through the write connection; no row gives nullopt,
// which AcaoFixa turns into an ordinary sale.
std::optional<TAcaoVendaBilhete> AcaoVendaBilhete(int32_t acaoId) {
    platform::Query q(VelumarServidor->ConexaoMysqlGravacao());
    dadosreferencia::AbrirVendaBilheteAcaoPromocional(q, VelumarServidor->ConexaoMysqlGravacao(), acaoId);
    if (q.Eof()) return std::nullopt;
    TAcaoVendaBilhete a;
    a.DescontoValor = q.FieldByName("DescontoValor").AsCurrency();
    // Only the value 1 means an amount off; other values are handled as a percentage.
    a.PorValor = q.FieldByName("DescontoTipo").AsInteger() == 1;
    a.SobreTarifa = q.FieldByName("PermitirAplicarDesconto").AsInteger() == 1;
    a.BilheteMensagem = q.FieldByName("BilheteMensagem").AsString();
    return a;
}

// Tells whether the effective discount found by the fixed search is of the net type. The
// comparison is exact, accent and capital included.
bool Liquida(const TTarifaDesconto_v2& td) { return td.DescontoProgressivo.DesctoEfetivo.TipoTarifa == "Líquida"; }

// The state of one call. Each seat fills one answer row (r) step by step and writes it to
// the packet once, at its end.
class TConfirmacao {
public:
    // Keeps references only, so the support object, the member's row, the input and the packet
    // must outlive it. The input is also working state: the steps write the current form, the
    // young-passenger flag and the contract amounts into it.
    TConfirmacao(TServicoConfirmacao::TApoio& a, const TMembro& m, TEntradaConfirmacao& e, TPacotePassagem& l)
        : apoio(a), M(m), E(e), linha(l) {}

    // Must run once before the first Assento: it sets the starting form number, the seat count
    // used by the contract and the connection discount that each seat reads.
    void Preparar(bool vendaCasada, bool idaEVolta, int marcadas);
    void Assento(const TPoltronaMarcada& m);

private:
    bool Pacote() const { return M.Familia == TFamilia::Pacote; }
    // A value the promotion or the elderly rule sets: the packet must have the column.
    void RecursoTipoExigido(const std::string& v) {
        r.RecursoTipo = v;
        r.RecursoTipoExigido = true;
    }

    std::unique_ptr<TBPe_Bilhete> Numerar(const std::string& empresa, const std::string& modelo,
                                          const std::string& empresaEmitente, const std::string& origem);
    void VerificarPasse();
    void FormularioInicial();
    void DescontoConexao();
    void FormularioDoAssento(const TPoltronaMarcada& m);
    void Trecho(const TPoltronaMarcada& m);
    void Bilhete(const TPoltronaMarcada& m);
    void Passageiros(const TPoltronaMarcada& m);
    std::optional<TPassagemRegistrada> PassagemRegistrada();
    void Registrada(const TPoltronaMarcada& m, const TPassagemRegistrada& p);
    void Precificar(const TPoltronaMarcada& m);
    TTarifaDesconto_v2 BuscaFixa(const TPoltronaMarcada* m);
    void BuscaPipeline(const TPoltronaMarcada* m);
    void BeneficiosFixos(const TPoltronaMarcada& m, const TTarifaDesconto_v2& td);
    bool AcaoFixa(const TTarifaDesconto_v2& td);
    void MelhorIdadeFixa(const TPoltronaMarcada& m, const TTarifaDesconto_v2& td);
    void MetadeFixa(const TTarifaDesconto_v2& td, bool efetivo);
    void ComumFixa(const TPoltronaMarcada& m, const TTarifaDesconto_v2& td);
    void DescontoFixo(const TPoltronaMarcada& m, const TTarifaDesconto_v2& td, bool acao);
    void BeneficiosPipeline(const TPoltronaMarcada& m);
    void ClasseTarifaria();
    void DescontoPipeline(const TPoltronaMarcada& m);
    void PassoConexao(const TPoltronaMarcada& m, const TTarifaDesconto_v2* td);
    void Cauda(const TPoltronaMarcada& m, const TTarifaDesconto_v2* td);
    void Taxas(const TTarifaDesconto_v2* td);
    void Contrato(const TPoltronaMarcada& m, Currency seguro, Currency adicional);
    void Tributos(const TPoltronaMarcada& m, Currency tarifa);
    void Parcial(const TTarifaDesconto_v2* td);
    void Gratuidade(const TTarifaDesconto_v2* td);

    TServicoConfirmacao::TApoio& apoio;
    const TMembro& M;
    TEntradaConfirmacao& E;
    TPacotePassagem& linha;
    bool fiscal = false, vendaCasada = false, idaEVolta = false, habilitaConexao = false;
    // Both belong to one seat and are cleared by Assento. The first is set in Trecho, the second
    // in PassoConexao for Cauda to read.
    bool intraestadual = false, conexaoAplicada = false;
    int32_t N = 0;         // running form number
    // Doubles as the zero-based index of the seat being worked on, because it grows only after the
    // row is written: during the second seat it is 1.
    int contador = 0;      // seats confirmed so far
    int marcadas = 1;      // seats of the call, for the contract balance
    int32_t L = 0;         // discounted connection leg
    // Zero means that no connection discount applies; PassoConexao tests it together with the leg.
    Currency Pc;           // connection discount percentage
    std::string T;         // connection fare type
    // The fixed form builds the seat's price in these four. The pipeline keeps its price in
    // FV.TarifaCalculada and uses F, R and Ef only in the connection and contract steps.
    Currency F, R, Ef, V;  // the seat's fare, fare reduction, effective discount, benefit
    // Rebuilt by each BuscaPipeline. A fixed-fare member never fills it, so code shared by both
    // forms must check `td` before relying on it.
    TTarifaV1 FV;
    TDescontoBusca busca;
    TRespostaPoltrona r;   // the seat's answer row
};

// Gets the next form of the agency's series. Tourism and voucher models are kept; for the rest the
// issuing company's check at the origin chooses between "BPE" and "VOUCHER", so a BPE request may
// come back as a voucher. The result is never null and its number is never blank.
std::unique_ptr<TBPe_Bilhete> TConfirmacao::Numerar(const std::string& empresa, const std::string& modelo,
                                                    const std::string& empresaEmitente, const std::string& origem) {
    std::string m;
    if (modelo == "TURISMO" || modelo == "VOUCHER")
        m = modelo;
    else
        m = apoio.Verificacoes.VerificarEmpresaEmitente(empresaEmitente, origem) ? "BPE" : "VOUCHER";
    // The series depends on the selling agency, the company, the model just chosen and the state
    // of the origin station.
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

// Order matters: the pass is checked before a form number is asked for, and the initial form is
// set before the connection search, because BuscaFixa copies the form from E.FImpresso.
void TConfirmacao::Preparar(bool vc, bool ie, int qtd) {
    vendaCasada = vc;
    idaEVolta = ie;
    marcadas = qtd;
    // Looks at the first three letters only. When it is true, Assento skips FormularioDoAssento,
    // so the form chosen here serves the whole call and just its number advances.
    fiscal = platform::SameText(E.Modelo_Codigo.substr(0, 3), "ECF");
    if (M.HabilitaPrecificacaoConexao) habilitaConexao = Param().AsBoolean("HabilitaPrecificacaoConexao");
    if (E.PasseDeficiente || E.PasseLivre) VerificarPasse();
    FormularioInicial();
    if (E.Conexao_Id > 0) DescontoConexao();
}

// Two separate checks: the pass's day rule against the departure, then the validity period against
// the travel day.
void TConfirmacao::VerificarPasse() {
    apoio.Verificacoes.VerificarPasseLivreDia(E.DadosPasseLivre.Id, E.DataHoraSaida);
    platform::Query q(VelumarServidor->ConexaoMysqlGravacao());
    // Selects a validity in force on the day of the sale, leaving out cancelled ones; a null start
    // or end counts as open on that side.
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
    // Being valid today is not enough. A pass ending on the 10th and used in a sale on the 5th is
    // found by the query, yet a trip on the 11th is refused; a trip on the 10th passes, since only
    // the dates are compared. A null end never refuses.
    if (!q.Eof() && !q.Fields(0).IsNull() &&
        platform::DateOf(q.Fields(0).AsDateTime()).Value < platform::DateOf(E.DataViagem).Value)
        throw platform::Exception("Este passe esta com a vigência vencida para esta data de viagem.");
}

// The form the call starts numbering from.
void TConfirmacao::FormularioInicial() {
    // Leaves E.FImpresso and N describing the first form. Later searches read the company, model
    // and series from E.FImpresso, so each branch must leave it filled.
    const std::string modelo = platform::Trim(E.Modelo_Codigo);
    if (Pacote()) {
        // A packet sale starts from the form the caller already put in E.FImpresso; any other
        // packet confirmation starts from the typed one.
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
        // Tourism forms are numbered under the form's own company, the others under the company of
        // the input. Bilhete asks for the seat's number later, using the company this call
        // returns.
        const std::string empresa = modelo == "TURISMO" ? E.FImpresso.Empresa_Codigo : E.Empresa_Codigo;
        auto b = Numerar(empresa, modelo, E.Empresa_Codigo, E.Origem_Codigo);
        E.FImpresso.Empresa_Codigo = b->Codigo;
        E.FImpresso.Modelo_Codigo = b->Modelo;
        E.FImpresso.Serie_Codigo = b->Serie;
        // Numerar has already refused a blank number, so the conversion never meets an empty
        // series answer.
        E.FImpresso.Bilhete_Numero = platform::StrToInt(b->Bilhete);
    }
}

void TConfirmacao::DescontoConexao() {
    // The trip of the leg that carries the connection discount (0 when none), as the
    // schedule module answers it to the point of sale.
    L = apoio.Horarios.VerificaHorarioConexaoDesconto(E.Conexao_Id);
    // The leg is known by now, but Pc stays zero, and PassoConexao needs both to apply the
    // discount.
    if (habilitaConexao) return;
    TKaDescontoRegra efetivo;
    // A null seat asks either search for the connection as a whole instead of one leg.
    if (M.Forma == TForma::TarifaFixa) {
        efetivo = BuscaFixa(nullptr).DescontoBusca.Efetivo;
    } else {
        BuscaPipeline(nullptr);
        efetivo = FV.Efetivo;
    }
    // Only a percentage is carried to the seats. When the rule found has none, Pc and T stay empty
    // and each leg keeps its own price.
    if (efetivo.Percentagem > Currency()) {
        Pc = efetivo.Percentagem;
        T = efetivo.TipoTarifa;
    }
}

// Prices one seat, or the whole connection when `m` is null. It asks for the fare and the
// effective discount only; the discount authorised for a form is looked up apart, in ComumFixa.
TTarifaDesconto_v2 TConfirmacao::BuscaFixa(const TPoltronaMarcada* m) {
    TTarifaDesconto_v2 td;
    td.Linha_Codigo = E.Linha_Codigo;
    td.DataViagem = E.DataHoraViagem;
    td.DataVenda = E.DataVenda;
    td.Categoria_Codigo = E.Categoria;
    // The seat's own line, trip date and category replace the input's, since the legs of a
    // connection may differ in them.
    if (m) {
        td.Linha_Codigo = m->Linha_Codigo;
        td.DataViagem = m->DataHoraViagem;
        td.Categoria_Codigo = m->Categoria_Codigo;
    }
    const platform::TDateTime saida = m ? m->DataHoraSaida : E.DataHoraSaida;
    // The packet family sends the full date and time in both fields, the object family splits
    // them. BuscaPipeline does it the other way round, so the two blocks can't be merged as they
    // stand.
    if (Pacote()) {
        td.DataSaida = td.HoraSaida = saida;
    } else {
        td.DataSaida = platform::DateOf(saida);
        td.HoraSaida = platform::TimeOf(saida);
    }
    // Derived from the category, so it has to follow the replacement by the seat's category above.
    td.TipoVeiculo_Id = apoio.Precificacao.Linha.TipoVeiculo_Id(td.Categoria_Codigo);
    td.BuscarLinhaEstadual = true;
    td.MelhorIdade = E.MelhorIdade;
    td.MostrarMsgErro = true;
    if (m) {
        td.Origem_Codigo = m->Origem_Codigo;
        td.Destino_Codigo = m->Destino_Codigo;
        td.Embarque_Codigo = m->Embarque_Codigo;
        td.Desembarque_Codigo = m->Desembarque_Codigo;
    } else {
        // The connection search runs without the elderly flag even for an elderly passenger; that
        // benefit is worked out seat by seat.
        td.TemConexao = true;
        td.MelhorIdade = false;
        // For packets the input's origin and destination are the ends of the connection; the
        // object family has separate fields for them. Boarding and alighting take the same two
        // stations.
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
    // An elderly ticket and the connection search send seat 0, so their result can't depend on the
    // seat chosen.
    b.Poltrona = E.MelhorIdade || !m ? 0 : m->Poltrona;
    // In a packet call the flag goes with the second seat only: `contador` is 0 for the first seat
    // and during the connection search, and 1 for the second.
    b.VendaCasada = Pacote() ? vendaCasada && contador == 1 : E.VendaCasada;
    b.ExclusivoConexao = td.TemConexao;
    try {
        apoio.Precificacao.Calculo.BuscarTarifaDesconto_v2(td);
    } catch (const std::exception& e) {
        // Rethrown as the plain type with the same text, so the class name that ends up in the
        // caller's message is the plain exception's.
        throw platform::Exception(platform::MessageOf(e));
    }
    return td;
}

// Fills FV for one seat, or for the connection when `m` is null. Route, dates and seat number come
// from the call's input; of the seat itself only the trip id is read, and only in the packet
// family.
void TConfirmacao::BuscaPipeline(const TPoltronaMarcada* m) {
    // A full reset, so that nothing from the connection search or the seat before survives in
    // fields not set below.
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
    // Fares follow the sale date unless the rule for that travel day says otherwise: a ticket sold
    // on the 5th for the 20th is priced as of the 5th or as of the 20th. The zero test keeps an
    // unset trip date out of the rule.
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
        // The packet family finds the line's id by its code; an unknown code gives 0. The object
        // family brings the id in its input.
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
    // For members with this switch, true in the connection search itself and for each seat of a
    // connection, unless the parameter turned connection pricing off. Other members keep the
    // field's default.
    if (M.eDescontoConexao) FV.eDescontoConexao = !m || (E.Conexao_Id > 0 && !habilitaConexao);
    FV.eAcaoPromocional = E.AcaoPromocional;
    FV.AcaoPromocional_Id = E.AcaoPromocional_Id;
    FV.ePasseDeficienteParcial = E.PasseDeficienteParcial;
    FV.eIdosoParcial = E.IdosoParcial;
    FV.eJovemParcial = E.JovemParcial;
    FV.eEstudanteParcial = E.EstudanteParcial;
    FV.ePasseDeficiente = E.PasseDeficiente;
    // Needs both the member's switch and an elderly passenger, so
    // ConfirmarMarcacaoPoltronaFastPrecificacao never asks the pipeline for this benefit.
    FV.eMelhorIdade = M.eMelhorIdade && E.MelhorIdade;
    FV.eCalcularBeneficios = true;
    FV.eMemoriaDeCalculo = M.eMemoriaDeCalculo;
    apoio.Precificacao.Pipeline().BuscarTarifaDescontoV1(FV, true);
    // A zero or negative fare is searched once more into the same FV with both pricing flags off.
    // Unless that search sets ePrecificacao again, BeneficiosPipeline then writes the rule's
    // columns only for members that always record the rule id.
    if (M.RepreciarSemServico && FV.Tarifa <= Currency()) {
        FV.ePrecificacaoZozidIdoz = false;
        FV.ePrecificacao = false;
        apoio.Precificacao.Pipeline().BuscarTarifaDescontoV1(FV, false);
    }
}

// Fills the passenger from the pass; without one the columns stay as they were. It runs after
// Trecho, since the companion's travel reason must replace the default one set there.
void TConfirmacao::Passageiros(const TPoltronaMarcada&) {
    const bool passe = E.PasseDeficiente || E.PasseLivre || (Pacote() && E.PasseDeficienteParcial);
    if (!passe) return;
    const TPasseLivre& p = E.DadosPasseLivre;
    r.Passageiro_Nome = p.Pessoa_Nome;
    r.Passageiro_CPF = p.Pessoa_CPF;
    r.Passageiro_RG = p.Pessoa_RG;
    r.Passageiro_Telefone = p.Pessoa_Telefone;
    r.Passageiro_Celular = p.Pessoa_Celular;
    r.Passageiro_Email = p.Pessoa_Email;
    r.Pessoa_Id = p.Pessoa_Id;
    // A disabled passenger's companion travels on the next seat of the sale (the next two
    // of a connection).
    const bool acompanhante = Pacote() && (E.PasseDeficiente || E.PasseDeficienteParcial) &&
                              !p.Pessoa_Acompanhante.empty() &&
                              (contador == 1 || (E.Conexao_Id > 0 && contador == 2));
    // Name, identity document, phone and travel reason change for the companion; CPF, mobile,
    // e-mail and person id remain those of the pass holder.
    if (acompanhante) {
        r.Passageiro_Nome = p.Pessoa_Acompanhante;
        r.Passageiro_RG = "";
        r.Passageiro_Telefone = "";
        r.MotivoViagem = consultasprecificacao::ViagemMotivoTipo_Acompanhante_Descricao();
    }
    // A missing or blank issuing body becomes "RG".
    if (!r.Passageiro_OrgaoExp || r.Passageiro_OrgaoExp->empty()) r.Passageiro_OrgaoExp = "RG";
}

// The ticket a typed form already carries, when the form is being confirmed and has one.
std::optional<TPassagemRegistrada> TConfirmacao::PassagemRegistrada() {
    if (E.TipoConfirmacao != tpConfirmacao) return std::nullopt;
    char numero[16];
    // The look-up takes the number as ten digits with leading zeros: 1234 becomes "0000001234".
    // Sixteen characters are enough for any 32-bit value.
    std::snprintf(numero, sizeof numero, "%010d", N);
    const Variant p = apoio.Poltronas.VerificarPassagem(E.FImpresso.Empresa_Codigo, Alinhado(E.FImpresso.Modelo_Codigo, 10),
                                                        Alinhado(E.FImpresso.Serie_Codigo, 5), numero);
    platform::MemTable t;
    platform::DataPacket::FromVariant(p)->LoadIntoMemTable(t);
    t.First();
    if (t.RecordCount() == 0) return std::nullopt;
    return LerPassagemRegistrada(t);
}

// Takes the seat's data and amounts from a ticket already recorded, in place of pricing. The
// refusals come first, so nothing is copied from a ticket that can't be confirmed.
void TConfirmacao::Registrada(const TPoltronaMarcada& m, const TPassagemRegistrada& p) {
    // A null, blank or non-numeric seat counts as 0, meaning not yet marked; a positive one means
    // the ticket already holds a seat.
    int32_t poltrona = 0;
    if (!platform::TryStrToInt(platform::Trim(p.Poltrona.value_or("")), poltrona)) poltrona = 0;
    if (poltrona > 0) throw platform::Exception(Formatar("A passagem %d não pode ser confirmada porque já está marcada.", N));
    // Applies to a ticket that has a trip and a departure time but a null seat. The user's
    // permission lifts this refusal and no other.
    if (!apoio.Verificacoes.VerificarPermissao("actMarcarPassagemNaoEmbarcada", E.Sessao.Usuario_Id) &&
        !p.ViagemNula && !p.HorPartNula && !p.Poltrona)
        // The running form is the one refused, also past the first seat.
        throw platform::Exception(
            Formatar("A passagem %d não pode ser confirmada porque é uma passagem não embarcada.", N));
    if (p.TipoBilh == "13")
        throw platform::Exception(Formatar("A passagem %d não pode ser confirmada porque é de excesso de bagagem.", N));
    if (p.CodEmb != m.Embarque_Codigo)
        throw platform::Exception("Não é permitido alterar o embarque da passagem " + std::to_string(N) + ".");
    if (p.Desemb != m.Desembarque_Codigo)
        throw platform::Exception("Não é permitido alterar o desembarque da passagem " + std::to_string(N) + ".");
    r.DataVenda = p.Venda;
    r.Passageiro_Nome = p.NomePass;
    r.Passageiro_Telefone = p.Fone;
    r.Passageiro_Celular = p.Celular;
    r.Passageiro_Email = p.Email;
    // Only the digits go to the CPF check, so a number typed with dots and a dash is still
    // recognised.
    std::string digitos;
    for (char ch : p.NumDoc)
        if (ch >= '0' && ch <= '9') digitos += ch;
    if (ValidarCPF(digitos)) {
        // When the document number is itself a valid CPF it fills the CPF column and the RG is
        // blanked. Otherwise it goes to the RG, and the CPF comes from its own column or, when
        // that is empty, from a mask of zeros.
        r.Passageiro_CPF = p.NumDoc;
        r.Passageiro_OrgaoExp = "RG";
        r.Passageiro_RG = "";
    } else {
        r.Passageiro_CPF = p.CPF.empty() ? "000.000.000-00" : p.CPF;
        // One of these five issuing bodies is kept, in any letter case; anything else is recorded
        // as "RG".
        bool conhecido = false;
        for (const char* o : {"RG", "CNH", "CTPS", "PASSAP", "OUTROS"})
            conhecido = conhecido || platform::SameText(p.OrgExp, o);
        r.Passageiro_OrgaoExp = conhecido ? p.OrgExp : "RG";
        r.Passageiro_RG = p.NumDoc;
    }
    r.TarifaTela = p.Tarifa;
    r.DescontoRecurso = p.DescontoRecurso;
    r.DescontoEfetivo = p.DescontoEfetivo;
    r.DescontoAutorizado = p.DescontoAutorizado;
    r.DescontoLimite = p.DescontoLimite;
    r.Seguro = r.SeguroTemp = p.Seguro;
    r.TaxaEmbarque = r.TaxaEmbarqueTemp = p.TaxaEmb;
    // The additional is rebuilt here as toll plus ferry, 3.00 and 1.50 giving 4.50; a priced seat
    // takes it from the search.
    r.Adicional = r.AdicionalTemp = p.Pedagio + p.Balsa;
    r.Registrada = true;
    r.Pedagio = r.PedagioTemp = p.Pedagio;
    r.Balsa = r.BalsaTemp = p.Balsa;
}

// The packet family's form of the seat: a connection or a return trip brings each seat's
// own; a paper form being confirmed is checked number by number.
void TConfirmacao::FormularioDoAssento(const TPoltronaMarcada& m) {
    // Updates E.FImpresso and N, which Bilhete, the ticket look-up and the fare searches read
    // next, so it must come first in the seat's steps. An ordinary one-way sale matches neither
    // branch and goes on with the running number.
    if (E.Conexao_Id > 0 || idaEVolta) {
        E.FImpresso.Empresa_Codigo = m.Codigo;
        E.FImpresso.Modelo_Codigo = m.Modelo;
        E.FImpresso.Serie_Codigo = m.Serie;
        E.FImpresso.Bilhete_Numero = m.Bilhete;
        N = m.Bilhete;
    } else if (E.TipoConfirmacao == tpConfirmacao) {
        // Assento reads E.FImpresso.Utilizado after this step to choose between pricing the seat
        // and taking the recorded ticket.
        apoio.Impressos.VerificarImpresso(E.Agencia_Codigo, E.FImpresso.Empresa_Codigo, E.FImpresso.Modelo_Codigo,
                                          E.FImpresso.Serie_Codigo, N, E.IdosoGratuito, E.FImpresso, E.Sessao);
    }
}

// The seat, its trip and the names of its stations.
void TConfirmacao::Trecho(const TPoltronaMarcada& m) {
    r.Viagem_Id = m.Viagem_Id;
    r.Empresa_Codigo = m.Empresa_Codigo;
    r.Linha_Codigo = m.Linha_Codigo;
    r.Linha_Descricao = m.Linha_Descricao;
    r.Prefixo = m.Linha_Prefixo;
    r.Sentido = m.Sentido;
    r.Categoria_Codigo = m.Categoria_Codigo;
    r.Origem_Codigo = m.Origem_Codigo;
    r.Destino_Codigo = m.Destino_Codigo;
    r.Embarque_Codigo = m.Embarque_Codigo;
    r.Desembarque_Codigo = m.Desembarque_Codigo;
    if (M.ColunaOperacaoSimultanea) r.eOperacaoSimultanea = E.eOperacaoSimultanea;
    r.Origem_Nome = m.Origem_Codigo + " - " + NomeSeccionamento(m.Origem_Codigo);
    r.Destino_Nome = m.Destino_Codigo + " - " + NomeSeccionamento(m.Destino_Codigo);
    // Boarding at the origin reuses the name just found and spares a query; the alighting station
    // below does the same with the destination.
    r.Embarque_Nome = platform::SameText(m.Embarque_Codigo, m.Origem_Codigo)
                          ? r.Origem_Nome
                          : m.Embarque_Codigo + " - " + NomeSeccionamento(m.Embarque_Codigo);
    r.Desembarque_Nome = platform::SameText(m.Desembarque_Codigo, m.Destino_Codigo)
                             ? r.Destino_Nome
                             : m.Desembarque_Codigo + " - " + NomeSeccionamento(m.Desembarque_Codigo);
    r.DataHoraSaida = m.DataHoraSaida;
    r.DataHoraViagem = m.DataHoraViagem;
    r.Poltrona = m.Poltrona;
    // When the parameter makes the reason mandatory the column is left unset here instead of
    // receiving the default.
    if (!Param().AsBoolean("MotivoViagemObrigatorio"))
        r.MotivoViagem = consultasprecificacao::ViagemMotivoTipo_Descricao_Default();
    // Worked out only for a partial elderly ticket on the fixed fare with the parameter on. When
    // origin and destination share a state, BeneficiosFixos takes the whole reference fare instead
    // of half.
    if (Param().AsBoolean("IdosoParcialConexaoEstadual") && E.IdosoParcial && M.Forma == TForma::TarifaFixa)
        intraestadual = platform::SameText(UFSeccionamento(m.Destino_Codigo), UFSeccionamento(m.Origem_Codigo));
}

// The seat's form: a numbered model takes the next number of its series.
void TConfirmacao::Bilhete(const TPoltronaMarcada& m) {
    const std::string modelo = platform::Trim(Pacote() ? m.Modelo : E.Modelo_Codigo);
    // Numbered models ask for a number per seat and ignore N. The model comes from the seat in a
    // packet call and from the input in an object call.
    if (Numerado(modelo)) {
        auto b = Pacote() ? Numerar(E.FImpresso.Empresa_Codigo, modelo, m.Empresa_Codigo, m.Origem_Codigo)
                          : Numerar(E.FImpresso.Empresa_Codigo, modelo, E.Empresa_Codigo, E.Origem_Codigo);
        r.Bilhete_Empresa = b->Codigo;
        r.Bilhete_Modelo = b->Modelo;
        r.Bilhete_Serie = b->Serie;
        r.Bilhete_Numero = platform::StrToInt(b->Bilhete);
    } else if (Pacote()) {
        // Paper forms use the running number: a call starting at 500 gives its first seat 500 and
        // the next 501, unless FormularioDoAssento loads each seat's own.
        r.Bilhete_Empresa = E.FImpresso.Empresa_Codigo;
        r.Bilhete_Modelo = E.FImpresso.Modelo_Codigo;
        r.Bilhete_Serie = E.FImpresso.Serie_Codigo;
        r.Bilhete_Numero = N;
    } else {
        r.Bilhete_Empresa = E.Empresa_Codigo;
        r.Bilhete_Modelo = E.Modelo_Codigo;
        r.Bilhete_Serie = E.Serie_Codigo;
        r.Bilhete_Numero = N;
    }
}

// Runs one seat from form to written row. The form comes first because numbering and look-ups
// depend on it; the route and the ticket follow, then the price, and the row is written last.
void TConfirmacao::Assento(const TPoltronaMarcada& m) {
    // Each seat starts from nothing: no fare, reduction, discount, benefit or column of the
    // seat before it.
    F = R = Ef = V = Currency();
    intraestadual = conexaoAplicada = false;
    if (Pacote() && !fiscal) FormularioDoAssento(m);
    r = TRespostaPoltrona();
    Trecho(m);
    Bilhete(m);
    Passageiros(m);
    r.Marcacao_Sentido = m.Marcacao_Sentido;
    const std::optional<TPassagemRegistrada> registrada = PassagemRegistrada();
    // The recorded ticket is used only when it was found and the form is marked as used; in every
    // other case the seat is priced.
    if (!registrada || !E.FImpresso.Utilizado)
        Precificar(m);
    else
        Registrada(m, *registrada);
    r.Semaforo_Id = m.Semaforo_Id;
    // Copied once the fare on screen is final, whichever branch set it.
    r.TarifaPadrao = r.TarifaTela;
    linha.GravarLinha(r);
    // Advanced only after the row is written, so during the steps above both still describe the
    // current seat.
    ++N;
    ++contador;
}

// Search, then benefits, then the common tail. The address of `td` or a null pointer is how Cauda
// and the steps below it learn which result to read.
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

// Chooses which rule sets F, R, Ef and V, then has DescontoFixo write the discount columns. The
// first match wins, with a promotional sale ahead of the passenger's benefits, so moving a branch
// changes the price when two flags are set.
void TConfirmacao::BeneficiosFixos(const TPoltronaMarcada& m, const TTarifaDesconto_v2& td) {
    r.DescontoAutorizado = Currency();
    const bool acao = E.AcaoPromocional && AcaoFixa(td);
    // Nothing is left to do: AcaoFixa has already set the price and its columns.
    if (acao) {
    } else if (Pacote()) {
        if (E.MelhorIdade) {
            MelhorIdadeFixa(m, td);
        } else if (E.IdosoParcial) {
            // With a reference fare of 100.00, an intrastate trip records 100.00 and any other
            // trip 50.00.
            if (intraestadual) {
                F = R2(td.TarifaReferencial);
                R = R2(td.DescontoRecurso);
            } else {
                MetadeFixa(td, false);
            }
        } else if (E.JovemParcial || E.EstudanteParcial || E.PasseDeficienteParcial) {
            // Cauda treats a set E.Jovem as a free ticket, so without this the half fare would be
            // replaced by zero. The flag belongs to the input and stays cleared for the seats that
            // follow.
            E.Jovem = false;
            MetadeFixa(td, true);
        } else {
            ComumFixa(m, td);
        }
    } else {
        // Here the order differs from the packet family's: the partial disabled benefit comes
        // first, and the elderly rule counts only together with the partial elderly flag.
        if (E.PasseDeficienteParcial) {
            MetadeFixa(td, false);
        } else if (E.IdosoParcial) {
            if (E.MelhorIdade)
                MelhorIdadeFixa(m, td);
            else
                MetadeFixa(td, false);
        } else if (E.JovemParcial || E.EstudanteParcial) {
            E.Jovem = false;
            MetadeFixa(td, true);
        } else {
            ComumFixa(m, td);
        }
    }
    DescontoFixo(m, td, acao);
}

// A promotional sale on the fixed fare; false when the action has no sale row (the seat is
// then priced as an ordinary one).
bool TConfirmacao::AcaoFixa(const TTarifaDesconto_v2& td) {
    const std::optional<TAcaoVendaBilhete> a = AcaoVendaBilhete(E.AcaoPromocional_Id);
    if (!a) return false;
    const Currency base = a->SobreTarifa ? td.Tarifa : td.TarifaReal;
    // With a base of 150.00 and a value of 20, an amount off gives 130.00; a percentage makes V
    // 30.00 and the fare 120.00. V stays zero in the first case, and DescontoValor holds the money
    // taken off in both.
    if (a->PorValor) {
        F = R2(base - a->DescontoValor);
        r.DescontoValor = a->DescontoValor;
    } else {
        V = R2((long double)a->DescontoValor.ToDouble() / 100.0L * base.ToDouble());
        r.DescontoPercentagem = a->DescontoValor;
        F = R2(base - V);
        r.DescontoValor = V;
    }
    // The search's own discounts go with the fare only when the action was applied on top of them;
    // on the real fare they are zero.
    R = a->SobreTarifa ? R2(td.DescontoRecurso) : Currency();
    Ef = a->SobreTarifa ? R2(td.DescontoProgressivo.DescEfetivo) : Currency();
    r.TarifaReal = td.TarifaReal;
    r.TarifaPromocional = F;
    r.TarifaTipo = "Líquida";
    RecursoTipoExigido("Líquida");
    r.DescontoMsgPassagem = a->BilheteMensagem;
    return true;
}

// Prices an elderly passenger on the fixed fare. The rule for the line, agency and departure must
// accept the sale first, and its own message is the one raised.
void TConfirmacao::MelhorIdadeFixa(const TPoltronaMarcada& m, const TTarifaDesconto_v2& td) {
    std::string msg;
    if (!apoio.Regras.VerificarRegraMelhorIdade(m.Linha_Codigo, E.Sessao.Seccionamento_Id, msg, m.DataHoraViagem,
                                                platform::TimeOf(m.DataHoraSaida)))
        throw platform::Exception(msg);
    const Currency percentual = Param().AsCurrency("MelhorIdadeDescontoPercentual");
    R = R2(td.DescontoRecurso);
    Ef = R2(td.DescontoProgressivo.DescEfetivo);
    // An intrastate trip gets no percentage here: V stays zero and the fare is the full one.
    if (intraestadual) {
        F = R2(Pacote() ? td.TarifaReferencial : td.TarifaReal);
    } else {
        F = R2(td.Tarifa);
        // With a resource discount, the percentage is taken from the fare less that discount but
        // subtracted from the real fare. For a fare of 100.00, a discount of 10.00, 50 percent and
        // a real fare of 100.00, V is 45.00 and F is 55.00.
        if (R != Currency()) {
            // A negative resource discount is not subtracted, since that would raise the base of
            // the percentage.
            if (R > Currency()) F = F - R;
            V = Pct(percentual, F);
            F = R2(td.TarifaReal) - V;
        } else {
            F = F - Ef;
            V = Pct(percentual, F);
            F = F - V;
            // Without a resource discount the effective one comes off first: 100.00 less 10.00
            // leaves 90.00, and 50 percent of it makes V and F 45.00. For a net discount F stays
            // at 45.00, and Ef is cleared because it is already inside the fare.
            if (Liquida(td)) {
                r.DescontoLiquido = td.DescontoValor;
                Ef = Currency();
            } else {
                // Otherwise the effective discount returns to the fare, 55.00 here, and is
                // recorded apart in Ef; 55.00 less 10.00 is the same 45.00.
                F = F + Ef;
            }
        }
    }
    // Provisional: Cauda replaces it for a connection or for the seat type it tests last.
    r.Tipo = "5";
    r.TarifaPromocional = F;
    r.TarifaTipo = td.TipoTarifa;
    RecursoTipoExigido(td.TipoRecurso);
    r.DescontoValor = V;
    r.DescontoPercentagem = percentual;
    r.DescontoMsgPassagem = "";
}

// Half of the reference fare and of the resource discount (and of the effective one).
void TConfirmacao::MetadeFixa(const TTarifaDesconto_v2& td, bool efetivo) {
    // A reference fare of 85.50 gives 42.75. When `efetivo` is false, Ef keeps the zero Assento
    // gave it.
    F = R2((long double)td.TarifaReferencial.ToDouble() / 2);
    R = R2((long double)td.DescontoRecurso.ToDouble() / 2);
    if (efetivo) Ef = R2((long double)td.DescontoProgressivo.DescEfetivo.ToDouble() / 2);
}

// An ordinary seat: the fare found, with the discount authorised for the form.
void TConfirmacao::ComumFixa(const TPoltronaMarcada& m, const TTarifaDesconto_v2& td) {
    // A full disabled pass skips this search and keeps the authorised discount at zero; Gratuidade
    // clears that column as well.
    if (!E.PasseDeficiente) {
        busca = TDescontoBusca();
        busca.Tipos = "dtAutorizado";
        busca.DataViagem = E.DataHoraViagem;
        // The search's sale date becomes the trip date when the rule for that date says so, as
        // BuscaPipeline does with its operation date; an unset trip date keeps the sale date.
        busca.DataVenda = E.DataHoraViagem.Value != 0 && apoio.Verificacoes.VendaPorDataViagemVigencia(E.DataHoraViagem)
                              ? E.DataHoraViagem
                              : E.DataVenda;
        busca.Bilhete.Empresa = E.FImpresso.Empresa_Codigo;
        busca.Bilhete.Modelo = E.FImpresso.Modelo_Codigo;
        busca.Bilhete.Serie = E.FImpresso.Serie_Codigo;
        // The running number, so each seat of a paper sale looks for the discount authorised for
        // its own form.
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
            apoio.Precificacao.Desconto.Buscar(busca);
        } catch (const std::exception& e) {
            throw platform::Exception(platform::MessageOf(e));
        }
        r.DescontoAutorizado = busca.Autorizado;
    }
    F = R2(td.Tarifa);
    R = R2(td.DescontoRecurso);
    Ef = R2(td.DescontoProgressivo.DescEfetivo);
    if (Liquida(td)) r.DescontoLiquido = td.DescontoValor;
}

// The fixed fare's discount columns: the search's, or the connection leg's.
void TConfirmacao::DescontoFixo(const TPoltronaMarcada& m, const TTarifaDesconto_v2& td, bool acao) {
    // Three cases: no connection takes the search's columns, an elderly passenger on a connection
    // gets no connection discount, and the rest go to PassoConexao.
    if (E.Conexao_Id < 1) {
        r.Desconto_Id = td.DescontoBusca.Efetivo.Id;
        r.TarifaReal = td.TarifaReal;
        // A promotional or elderly seat wrote these columns already; copying the search's values
        // would erase them.
        if (!acao && !E.MelhorIdade) {
            r.TarifaPromocional = td.TarifaPromocional;
            r.TarifaTipo = td.TipoTarifa;
            r.RecursoTipo = td.TipoRecurso;
            r.DescontoValor = td.DescontoValor;
            r.DescontoPercentagem = td.DescontoPercentagem;
            r.DescontoMsgPassagem = td.DescontoMsgPassagem;
        }
        r.DescontoBeneficio = td.DescontoBeneficio;
        r.ValorTotalPago = Currency();
    } else if (E.MelhorIdade || E.IdosoParcial) {
        if (Pacote()) {
            r.Desconto_Id = td.DescontoBusca.Efetivo.Id;
            r.TarifaReal = td.TarifaReal;
        }
    } else {
        PassoConexao(m, &td);
    }
}

// The class surcharge must come before DescontoPipeline, which copies the fare to record into
// several columns.
void TConfirmacao::BeneficiosPipeline(const TPoltronaMarcada& m) {
    if (M.SeguroViagem) r.SeguroViagem = 0;
    // Members with this switch write the rule id even when no rule priced the seat; the others
    // write the id, trace and fares only when one did.
    if (M.RegraSoId) {
        r.Precificacao_Id = FV.Precificacao_Id;
    } else if (FV.ePrecificacao) {
        r.Precificacao_Id = FV.Precificacao_Id;
        r.MemoriaDeCalculo = FV.MemoriaDeCalculo;
        r.TarifaPraticada = FV.TarifaPraticada;
        r.TarifaPrecificada = FV.TarifaPagar;
    }
    if (M.ClasseTarifaria && E.ClasseTarifaria_Id != 0) ClasseTarifaria();
    r.DescontoAutorizado = Currency();
    DescontoPipeline(m);
}

// The fare class's surcharge on the fare to record.
void TConfirmacao::ClasseTarifaria() {
    // Raises TC.TarifaGravar itself, so the discount columns, the contract and the taxes that
    // follow all work on the fare with the surcharge.
    TTarifaCalculadaV1& TC = FV.TarifaCalculada;
    r.ClasseTarifaria_Id = E.ClasseTarifaria_Id;
    r.ClasseTarifaria_Descricao = E.ClasseTarifaria_Descricao;
    r.ClasseTarifaria_Tipo = E.ClasseTarifaria_Tipo;
    r.ClasseTarifaria_Percentual = E.ClasseTarifaria_Percentual;
    // Kept at the currency's four decimals, not cents.
    const Currency a = Currency::FromDouble(E.ClasseTarifaria_Percentual.ToDouble() / 100.0 * TC.TarifaGravar.ToDouble());
    // On a fare of 80.10, 2.5 percent adds 2.0025 and the fare to record becomes 82.1025.
    TC.TarifaGravar = TC.TarifaGravar + a;
    r.ClasseTarifaria_ValorAcrescimo = a;
}

// The pipeline's discount columns: the elderly rule's, the search's, or the connection leg's.
void TConfirmacao::DescontoPipeline(const TPoltronaMarcada& m) {
    // Follows the same three cases as DescontoFixo, reading FV in place of `td`.
    TTarifaCalculadaV1& TC = FV.TarifaCalculada;
    if (E.Conexao_Id < 1) {
        // Only the packet family writes the elderly rule's columns here. The fare is the one the
        // pipeline already reduced; the parameter's percentage is recorded beside it and not
        // applied again.
        if (Pacote() && E.MelhorIdade) {
            r.Tipo = "5";
            r.TarifaPromocional = TC.TarifaGravar;
            r.TarifaTipo = "Líquida";
            r.RecursoTipo = TC.RecursoTipo;
            r.DescontoValor = TC.DescontoValor;
            r.DescontoPercentagem = Param().AsCurrency("MelhorIdadeDescontoPercentual");
            r.DescontoMsgPassagem = "Melhor idade";
            r.TarifaReal = FV.TarifaReferencial;
        } else {
            r.TarifaReal = TC.TarifaReal;
        }
        if (Pacote()) r.TarifaTela = TC.TarifaGravar;
        r.Desconto_Id = FV.Efetivo.Id;
        // Leaves the promotional and elderly seats out, so the columns of the elderly branch above
        // are not overwritten.
        if (!E.AcaoPromocional && !E.MelhorIdade) {
            r.TarifaPromocional = TC.TarifaPromocional;
            r.TarifaTipo = TC.TarifaTipo;
            r.RecursoTipo = TC.RecursoTipo;
            r.DescontoValor = TC.DescontoValor;
            r.DescontoPercentagem = TC.DescontoPercentual;
            r.DescontoMsgPassagem = Pacote() ? TC.DescontoMsgPassagem : FV.TarifaPromocionalMsgVigencia;
        }
        r.DescontoBeneficio = TC.DescontoBeneficio;
        r.ValorTotalPago = Currency();
    } else if (E.MelhorIdade || E.IdosoParcial) {
        if (Pacote()) {
            r.Desconto_Id = FV.Efetivo.Id;
            r.TarifaReal = TC.TarifaReal;
        }
    } else {
        PassoConexao(m, nullptr);
    }
}

// Writes the discount columns of a connection seat. The leg that carries the connection discount
// has its fare worked out again; any other leg copies its own search's values. A null `td` means
// the pipeline's result.
void TConfirmacao::PassoConexao(const TPoltronaMarcada& m, const TTarifaDesconto_v2* td) {
    TTarifaCalculadaV1& TC = FV.TarifaCalculada;
    const bool fixa = td != nullptr;
    const bool marcada = M.PassoConexao == TPassoConexao::Marcada;
    r.Desconto_Id = fixa ? td->DescontoBusca.Efetivo.Id : FV.Efetivo.Id;
    r.ValorTotalPago = Currency();
    r.DescontoMsgPassagem = fixa ? td->DescontoMsgPassagem : marcada ? TC.DescontoMsgPassagem : FV.TarifaPromocionalMsgVigencia;
    r.DescontoBeneficio = fixa ? td->DescontoBeneficio : TC.DescontoBeneficio;
    // Needs both the right trip and a positive percentage, since L is filled even when the
    // connection search was skipped or found nothing.
    if (m.Viagem_Id == L && Pc > Currency()) {
        // Tells Cauda to hand this F to the contract instead of the pipeline's fare.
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
        // Net type: a fare of 100.00 at 10 percent becomes 90.00 with Ef at 10.00. A zero or
        // negative fare is left alone.
        if (platform::SameText(T, "Líquida")) {
            if (b > Currency()) b = b - c;
            const std::string propria = fixa ? td->DescontoProgressivo.DesctoEfetivo.TipoTarifa : FV.Efetivo.TipoTarifa;
            // When the leg's own discount is net too, Ef is cleared.
            if (platform::SameText(propria, "Líquida")) Ef = Currency();
        } else {
            const Currency base = fixa ? td->Tarifa : marcada ? TC.TarifaReal : TC.TarifaGravar;
            // For the other types the discount is worked out on `b` but taken off this base. With
            // a fixed fare of 100.00, a real fare of 120.00, no KmRecurso and 10 percent, the
            // discount is 12.00 and the fare 88.00.
            b = R2(base) - c;
            R = R2(fixa ? td->DescontoRecurso : TC.DescontoRecurso);
            Ef = Currency();
            // Cauda records and taxes TC.TarifaGravar in the pipeline form, not F, so the reduced
            // fare has to be written back here.
            if (!fixa && M.PassoConexao == TPassoConexao::Confirmada) TC.TarifaGravar = b;
        }
        F = b;
        // The real fare column depends on the form of the step: the search's value by default, the
        // reduced fare for Confirmada on the pipeline, and the untouched fare to record for
        // ConfirmadaPrimeira.
        Currency real = fixa ? td->TarifaReal : TC.TarifaReal;
        if (!fixa && M.PassoConexao == TPassoConexao::Confirmada) real = F;
        if (M.PassoConexao == TPassoConexao::ConfirmadaPrimeira) real = TC.TarifaGravar;
        r.TarifaReal = real;
        r.TarifaPromocional = F;
        r.TarifaTipo = marcada ? T : std::string("Líquida");
        r.DescontoValor = c;
        r.DescontoPercentagem = Pc;
        return;
    }
    if (fixa) {
        r.TarifaReal = td->TarifaReal;
        r.TarifaPromocional = td->TarifaPromocional;
        r.TarifaTipo = td->TipoTarifa;
        r.DescontoValor = td->DescontoValor;
        r.DescontoPercentagem = td->DescontoPercentagem;
    } else if (marcada) {
        r.TarifaReal = TC.TarifaReal;
        r.TarifaPromocional = TC.TarifaPromocional;
        r.TarifaTipo = TC.TarifaTipo;
        r.DescontoValor = TC.DescontoValor;
        r.DescontoPercentagem = TC.DescontoPercentual;
    } else {
        // Outside the discounted leg, the confirmed-seat forms show the fare to record as both
        // real and promotional fare.
        r.TarifaReal = TC.TarifaGravar;
        r.TarifaPromocional = TC.TarifaGravar;
        r.TarifaTipo = "Líquida";
        r.DescontoValor = TC.DescontoValor;
        r.DescontoPercentagem = TC.DescontoPercentual;
    }
}

// Applies the contract to F in a fixed order: itinerary price, balance check, surcharge, discount.
// The two amounts in E.Contrato are cleared first, so they don't carry over from the seat before.
void TConfirmacao::Contrato(const TPoltronaMarcada&, Currency seguro, Currency adicional) {
    TContrato& k = E.Contrato;
    k.ValorAcrescimo = k.ValorDesconto = Currency();
    // Unless the contract accepts the fare rules' discounts, they are dropped before the balance
    // is checked.
    if (!k.AssumeRegraDescto) R = Ef = Currency();
    if (!k.Liberado) {
        if (!k.Origem_Codigo.empty() && !k.Destino_Codigo.empty()) {
            // The itinerary's value includes insurance and the additional, which have columns of
            // their own: 100.00 with 2.00 and 5.00 leaves a fare of 93.00. It needs both contract
            // stations and a contract that is not released.
            if (k.Itinerario_Valor > Currency()) F = k.Itinerario_Valor - seguro - adicional;
            if (k.Itinerario_Id > 0) r.Contrato_ItinerarioID = k.Itinerario_Id;
        }
        if (k.Saldo > Currency()) {
            // What one seat draws from the balance, before the percentages below. A fare of 93.00
            // with a 3.00 boarding fee, 2.00 insurance and 5.00 additional makes 103.00; three
            // marked seats of a packet call need 309.00.
            const Currency porAssento = F - R - Ef - r.DescontoAutorizado - r.DescontoLimite + r.TaxaEmbarque +
                                        r.Seguro + r.Adicional;
            // The packet family reserves the balance for every marked seat of the call.
            const Currency necessario = Currency::FromRaw(porAssento.Raw() * (Pacote() ? marcadas : 1));
            if (k.Saldo < necessario) throw platform::Exception("Saldo insuficiente.");
        }
    }
    // The surcharge comes before the discount, which then applies to the raised fare: 100.00 plus
    // 10 percent is 110.00, and 10 percent off that leaves 99.00.
    if (k.PercAcrescimo > Currency()) {
        k.ValorAcrescimo = R1(Pct(k.PercAcrescimo, F));
        F = F + k.ValorAcrescimo;
        r.Contrato_ValorAcrescimo = k.ValorAcrescimo;
    }
    if (k.PercDesconto > Currency()) {
        // From 100 percent on, the whole fare is taken without rounding. Through R1 a fare of
        // 93.47 would give a discount of 93.50 and a fare of -0.03.
        if (k.PercDesconto >= Currency(100)) {
            k.ValorDesconto = F;
            F = Currency();
        } else {
            k.ValorDesconto = R1(Pct(k.PercDesconto, F));
            F = F - k.ValorDesconto;
        }
        r.Contrato_ValorDesconto = k.ValorDesconto;
    }
}

// Closes the seat for both forms. Fees come first because the contract reads them from the row,
// the contract precedes the fare used for taxes, and the partial and free benefits follow so that
// their columns replace earlier ones.
void TConfirmacao::Cauda(const TPoltronaMarcada& m, const TTarifaDesconto_v2* td) {
    TTarifaCalculadaV1& TC = FV.TarifaCalculada;
    const bool fixa = td != nullptr;
    // Must precede Taxas, which copies this fee into the row.
    if (!fixa && M.TaxaZeroIdoso && E.IdosoGratuito) FV.TaxaEmbarque = Currency();
    Taxas(td);
    if (E.Contrato.Id > 0) {
        // The pipeline prices into TC: its contract works on the fare it recorded, or on the
        // connection leg's fare when that step set one.
        if (!fixa && !conexaoAplicada) F = TC.TarifaGravar;
        Contrato(m, r.Seguro, r.Adicional);
    }
    // In the fixed form this is F with any contract change; in the pipeline it is the fare to
    // record, which the class surcharge and the connection step may have altered.
    const Currency X = fixa ? F : TC.TarifaGravar;
    Tributos(m, X);
    // An elderly ticket under MelhorIdade is already priced by its own rule, so it counts neither
    // as partial here nor as free below.
    const bool parcial = (E.IdosoParcial || E.JovemParcial || E.EstudanteParcial || E.PasseDeficienteParcial) &&
                         !E.MelhorIdade;
    if (parcial) Parcial(td);
    const bool gratuito = (E.IdosoGratuito || E.Militar || E.Jovem || E.PasseDeficiente ||
                           (M.GratuitoCrianca && E.Crianca) || (M.GratuitoAcao && E.AcaoPromocional)) &&
                          !E.MelhorIdade;
    // Tested after Parcial, so a seat with both kinds of flag ends up with the free ticket's
    // columns.
    if (gratuito) {
        Gratuidade(td);
    } else if (!(parcial && !Pacote())) {
        // Left out for a partial ticket of the object family, whose screen fare and discounts
        // Parcial has just set.
        r.TarifaTela = X;
        r.DescontoRecurso = fixa ? R : TC.DescontoRecurso;
        r.DescontoEfetivo = fixa ? Ef : TC.DescontoEfetivo;
    }
    r.DescontoLimite = Currency();
    r.DataVenda = E.DataVenda;
    r.Registrada = false;
    // Overrides the elderly type "5"; the test on the next line comes last and overrides both.
    if (E.Conexao_Id > 0) r.Tipo = "9";
    if (platform::SameText(E.Aproveitamento, "mlEspacoMulher")) r.Tipo = "3";
}

// Insurance, additional, boarding fee, tolls and ferry, with their copies.
void TConfirmacao::Taxas(const TTarifaDesconto_v2* td) {
    r.Seguro = r.SeguroTemp = td ? td->Seguro : FV.Seguro;
    r.Adicional = r.AdicionalTemp = td ? td->Adicional : FV.Adicional;
    r.TaxaEmbarque = r.TaxaEmbarqueTemp = td ? td->TaxaEmbarque : FV.TaxaEmbarque;
    r.Pedagio = r.PedagioTemp = td ? td->Pedagio : FV.Pedagio;
    r.Balsa = r.BalsaTemp = td ? td->Balsa : FV.Balsa;
}

// The state's ICMS on its reduced base and the other taxes, on the fare to record.
void TConfirmacao::Tributos(const TPoltronaMarcada& m, Currency tarifa) {
    // The reduction call gets a copy, so the other taxes below are still worked out on the whole
    // fare.
    Currency base = tarifa;
    const double aliquota = apoio.Precificacao.UF.ICMSUFEquivalencia_Seccionamento(m.Origem_Codigo, m.Destino_Codigo);
    const Currency reduzida = apoio.Precificacao.UF.ValorReducaoBaseDeCalculoUF(m.Origem_Codigo, m.Destino_Codigo, base);
    // The rate is a percentage of the reduced base: 12 percent on a base of 80.00 gives 9.60,
    // whatever the full fare was.
    r.ICMS = R2((long double)aliquota * reduzida.ToDouble() / 100.0L).ToDouble();
    r.Outros = Pct(Param().AsCurrency("OutrosTributos"), tarifa).ToDouble();
}

// A partial benefit (elderly, young, student, disabled) pays half.
void TConfirmacao::Parcial(const TTarifaDesconto_v2* td) {
    TTarifaCalculadaV1& TC = FV.TarifaCalculada;
    r.Desconto_Id = td ? td->DescontoBusca.Efetivo.Id : FV.Efetivo.Id;
    r.DescontoAutorizado = Currency();
    r.ValorTotalPago = Currency();
    r.DescontoMsgPassagem = "";
    if (td) {
        // F was halved from the reference fare, so that full fare is the one shown as real.
        r.TarifaReal = td->TarifaReferencial;
        r.TarifaPromocional = Pacote() ? td->TarifaPromocional : F;
        r.TarifaTipo = td->TipoTarifa;
        r.DescontoValor = td->DescontoValor;
        r.DescontoPercentagem = td->DescontoPercentagem;
        r.DescontoBeneficio = Currency();
        if (!Pacote()) {
            r.DescontoRecurso = Currency();
            r.DescontoEfetivo = Currency();
            r.TarifaTela = Currency();
        }
    } else if (Pacote()) {
        // The pipeline's fare is already the half, so the full fare is rebuilt by doubling it:
        // 45.00 gives a real fare of 90.00, with 45.00 as both discount and benefit.
        r.TarifaReal = TC.TarifaGravar + TC.TarifaGravar;
        r.TarifaPromocional = TC.TarifaGravar;
        r.TarifaTipo = TC.TarifaTipo;
        r.DescontoValor = TC.TarifaGravar;
        r.DescontoPercentagem = Currency(50);
        r.DescontoMsgPassagem = "Idoso Parcial";
        r.DescontoBeneficio = TC.TarifaGravar;
    } else {
        r.TarifaReal = TC.TarifaReal;
        r.TarifaPromocional = TC.TarifaGravar;
        r.TarifaTipo = "Líquida";
        // Here the search's real fare is kept and the discount is the difference: 90.00 less 45.00
        // records 45.00.
        r.DescontoValor = TC.TarifaReal - TC.TarifaGravar;
        r.DescontoPercentagem = Currency(50);
        r.DescontoRecurso = Currency();
        r.DescontoEfetivo = Currency();
        r.DescontoBeneficio = Currency();
        // Final values for this family, since Cauda doesn't write the screen fare of a partial
        // object seat again.
        r.TarifaTela = TC.TarifaGravar;
        r.TarifaGravar = TC.TarifaGravar;
    }
}

// A free ticket: nothing on the screen, the whole fare as the benefit (a promotional sale
// of the members that take its columns from the pipeline keeps them).
void TConfirmacao::Gratuidade(const TTarifaDesconto_v2* td) {
    // Clears the three discounts first; only the promotional branch puts them back from the
    // pipeline.
    TTarifaCalculadaV1& TC = FV.TarifaCalculada;
    r.DescontoRecurso = Currency();
    r.DescontoEfetivo = Currency();
    r.DescontoAutorizado = Currency();
    if (td) {
        r.TarifaReal = td->TarifaReal;
        r.TarifaPromocional = td->TarifaPromocional;
        r.TarifaTipo = td->TipoTarifa;
        r.DescontoValor = td->DescontoValor;
        r.DescontoPercentagem = td->DescontoPercentagem;
        r.DescontoMsgPassagem = "";
        // The benefit is what the discount leaves of the real fare: 100.00 with 20.00 off records
        // 80.00.
        r.DescontoBeneficio = td->TarifaReal - td->DescontoValor;
        r.ValorTotalPago = Currency();
        r.TarifaTela = Currency();
    } else if (M.GratuitoAcao && E.AcaoPromocional) {
        r.TarifaReal = TC.TarifaReal;
        r.TarifaPromocional = TC.TarifaReal;
        r.TarifaTipo = TC.TarifaTipo;
        r.DescontoValor = TC.DescontoValor;
        r.DescontoMsgPassagem = TC.DescontoMsgPassagem;
        r.DescontoBeneficio = TC.DescontoBeneficio;
        r.DescontoRecurso = TC.DescontoRecurso;
        r.DescontoEfetivo = TC.DescontoEfetivo;
        r.DescontoAutorizado = TC.DescontoAutorizado;
        r.DescontoPercentagem = TC.DescontoPercentual;
        // A promotional sale may still charge something: a real fare of 100.00 with 30.00 off
        // leaves 70.00 to pay, shown on the screen too.
        r.ValorTotalPago = TC.TarifaReal - TC.DescontoValor;
        r.TarifaTela = TC.TarifaReal - TC.DescontoValor;
    } else {
        // The packet family keeps the search's columns, so 100.00 with 20.00 off gives a benefit
        // of 80.00. The object family puts the fare to record in each one: with 60.00, the real
        // fare, discount and benefit are all 60.00.
        const bool pacote = Pacote();
        r.TarifaReal = pacote ? TC.TarifaReal : TC.TarifaGravar;
        r.TarifaPromocional = pacote ? TC.TarifaPromocional : TC.TarifaGravar;
        r.TarifaTipo = TC.TarifaTipo;
        r.DescontoValor = pacote ? TC.DescontoValor : TC.TarifaGravar;
        r.DescontoPercentagem = Currency(100);
        r.DescontoMsgPassagem = "Gratuidade";
        r.DescontoBeneficio = pacote ? TC.TarifaReal - TC.DescontoValor : TC.TarifaGravar;
        r.ValorTotalPago = Currency();
        r.TarifaTela = Currency();
    }
}

// Gives the object family the same seat record the packets give, so Assento serves both. The
// form's company, series and number are not set, because only FormularioDoAssento reads them and
// it runs for packets alone.
TPoltronaMarcada PoltronaDaEntrada(const TEntradaConfirmacao& E) {
    TPoltronaMarcada m;
    m.Marcacao_Sentido = E.Sentido;
    m.Poltrona = E.PoltronaSelecionada;
    m.Viagem_Id = E.Viagem_Id;
    // The company that runs the schedule, which may differ from E.Empresa_Codigo, the one Bilhete
    // puts on an unnumbered form.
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

// Runs one confirmation from input to answer packet: it returns true or throws, never false.
// Packet members need both marking packets, since their pointers are dereferenced; object members
// don't touch them.
bool ConfirmarMarcacao(TServicoConfirmacao::TApoio& Apoio, TMembroConfirmacao Membro, TEntradaConfirmacao& Entrada,
                       Variant& FcdsPassagem, Variant* FcdsMarcacaoNova, Variant* FcdsMarcacaoConexao,
                       std::string& fMsg, bool VendaCasada, bool IdaEVolta) {
    // The member's number is the index into the table, so the rows of kMembros must stand in the
    // order of the TMembroConfirmacao values. A row out of place gives a member another one's
    // switches.
    const TMembro& M = kMembros[static_cast<int>(Membro)];
    fMsg.clear();
    try {
        // Logged before the seller is checked, so a refused call leaves its line too.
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
        // Assigned after the last seat has gone through; an exception on any seat skips this line.
        FcdsPassagem = linha.Pacote();
        return true;
    } catch (const std::exception& e) {
        // The message parameter gets the text followed by the error's class name, while the
        // exception thrown on carries the text alone.
        fMsg = platform::MessageOf(e) + " " + platform::ClassNameOf(e) + " ";
        throw platform::Exception(platform::MessageOf(e));
    }
}
