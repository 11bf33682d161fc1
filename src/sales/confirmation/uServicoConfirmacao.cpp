// uServicoConfirmacao: TServicoConfirmacao (confirmation/uServicoConfirmacao.h), the ten
// published seat confirmations, and their publication on the sales module. Each one brings its input class
// to the one shape the shared confirmation takes (uConfirmacaoPoltrona) and names its
// member; the object family hands back the input it changed (form, contract, the young
// flag of a partial ticket).
#include <string>

#include "base/uTipo_Horario.h"
#include "base/uTipo_Passagem.h"
#include "platform/rpc/Transfer.h"
#include "sales/confirmation/uConfirmacaoPoltrona.h"
#include "sales/confirmation/uServicoConfirmacao.h"
#include "sales/uSMVendas.h"

namespace {

// Publishes the seat confirmations and routes each call to the one shared ConfirmarMarcacao. A
// call enters through its method, which picks an input class and a TMembroConfirmacao; Pacote
// parses JSON and passes the marked-seat packets, while Objeto takes a typed input and passes
// none. Both flatten the input with Entrada, and Objeto afterwards copies the changed parts back
// with Devolver. The point-of-sale member mixes the two: JSON in, no marked-seat packets, nothing
// copied back. Methods sharing an input class differ only in the enum value they pass.
template <class H>
TEntradaConfirmacao Entrada(const H& h) {
    TEntradaConfirmacao e;
    e.Agencia_Codigo = h.Agencia_Codigo;
    e.DataVenda = h.DataVenda;
    e.DataViagem = h.DataViagem;
    e.Jovem = h.Jovem;
    e.JovemParcial = h.JovemParcial;
    e.EstudanteParcial = h.EstudanteParcial;
    e.Militar = h.Militar;
    e.IdosoParcial = h.IdosoParcial;
    e.IdosoGratuito = h.IdosoGratuito;
    e.AcaoPromocional = h.AcaoPromocional;
    e.AcaoPromocional_Id = h.AcaoPromocional_Id;
    e.PasseDeficiente = h.PasseDeficiente;
    e.PasseDeficienteParcial = h.PasseDeficienteParcial;
    e.MelhorIdade = h.MelhorIdade;
    e.PasseLivre = h.PasseLivre;
    e.Embarque_Codigo = h.Embarque_Codigo;
    e.Origem_Codigo = h.Origem_Codigo;
    e.Desembarque_Codigo = h.Desembarque_Codigo;
    e.Destino_Codigo = h.Destino_Codigo;
    e.Empresa_Codigo = h.Empresa_Codigo;
    e.Modelo_Codigo = h.Modelo_Codigo;
    e.Serie_Codigo = h.Serie_Codigo;
    e.Bilhete_Inicial = h.Bilhete_Inicial;
    e.PoltronaSelecionada = h.PoltronaSelecionada;
    e.DadosPasseLivre = h.DadosPasseLivre;
    e.TipoConfirmacao = h.TipoConfirmacao;
    e.FImpresso = h.FImpresso;
    e.Contrato = h.Contrato;
    e.Sessao = h.Sessao;
    e.Aproveitamento = h.Aproveitamento;
    // Members that only some input classes have are probed at compile time. Where one is absent
    // the branch is discarded and the field keeps its default, here false. The copies above are
    // unconditional, so an input class lacking one of those members does not compile.
    if constexpr (requires { h.Crianca; }) e.Crianca = h.Crianca;
    // This is the flag carried inside the input. The packet family also receives a separate
    // fVendaCasada argument, and the two travel to ConfirmarMarcacao side by side without being
    // merged here.
    if constexpr (requires { h.VendaCasada; }) e.VendaCasada = h.VendaCasada;
    if constexpr (requires { h.eOperacaoSimultanea; }) e.eOperacaoSimultanea = h.eOperacaoSimultanea;
    // One member stands for the group of four: a class that declares ConexaoOrigem_Codigo must
    // declare the other three as well, or the template fails to compile. A class with the others
    // but not this one would have them silently ignored.
    if constexpr (requires { h.ConexaoOrigem_Codigo; }) {
        e.ConexaoEmbarque_Codigo = h.ConexaoEmbarque_Codigo;
        e.ConexaoOrigem_Codigo = h.ConexaoOrigem_Codigo;
        e.ConexaoDesembarque_Codigo = h.ConexaoDesembarque_Codigo;
        e.ConexaoDestino_Codigo = h.ConexaoDestino_Codigo;
    }
    // The same group rule holds here: ClasseTarifaria_Id decides for all four fare-class members.
    // Without it the id stays 0 and the texts stay empty.
    if constexpr (requires { h.ClasseTarifaria_Id; }) {
        e.ClasseTarifaria_Id = h.ClasseTarifaria_Id;
        e.ClasseTarifaria_Descricao = h.ClasseTarifaria_Descricao;
        e.ClasseTarifaria_Tipo = h.ClasseTarifaria_Tipo;
        e.ClasseTarifaria_Percentual = h.ClasseTarifaria_Percentual;
    }
    // The schedule is a nested object whose type varies with the input class, so its optional
    // members are probed on d, not on h.
    const auto& d = h.DadosHorario;
    e.DataHoraSaida = d.DataHoraSaida;
    e.DataHoraViagem = d.DataHoraViagem;
    e.Linha_Codigo = d.Linha_Codigo;
    // The schedule has a company code of its own. It goes to HorarioEmpresa_Codigo because
    // Empresa_Codigo already holds the one of the input itself; writing both to one field would
    // lose the first.
    e.HorarioEmpresa_Codigo = d.Empresa_Codigo;
    e.Sentido = d.Sentido;
    e.Categoria = d.Categoria;
    e.Viagem_Id = d.Viagem_Id;
    e.Conexao_Id = d.Conexao_Id;
    if constexpr (requires { d.Horario_Id; }) e.Horario_Id = d.Horario_Id;
    if constexpr (requires { d.Linha_Id; }) e.Linha_Id = d.Linha_Id;
    // Semaforo_Id also answers for the line's description and prefix. A schedule type without it
    // leaves both texts empty and the id 0.
    if constexpr (requires { d.Semaforo_Id; }) {
        e.Semaforo_Id = d.Semaforo_Id;
        e.Linha_Descricao = d.Linha_Descricao;
        e.Linha_Prefixo = d.Linha_Prefixo;
    }
    return e;
}

// Copies back exactly three fields. Anything else ConfirmarMarcacao changes in the flattened input
// is lost when the call ends, so a new field the caller must see has to be added here.
template <class H>
void Devolver(const TEntradaConfirmacao& e, H& h) {
    h.FImpresso = e.FImpresso;
    h.Contrato = e.Contrato;
    h.Jovem = e.Jovem;
}

// H appears in no parameter, so every caller has to name the input class explicitly. The parsed
// object is local and Devolver is not called: changes to form or contract do not return through
// the input, and results leave through the packets, fMsg and the return value.
template <class H>
bool Pacote(TServicoConfirmacao::TApoio& v, TMembroConfirmacao membro, boost::json::value& FHorarioConfirmar,
            platform::Variant& FcdsPassagem, platform::Variant& FcdsMarcacaoNova,
            platform::Variant& FcdsMarcacaoConexao, std::string& fMsg, bool fVendaCasada, bool FIdaEVolta) {
    // Cleared before parsing, so a message left from an earlier call cannot survive if reading the
    // JSON throws.
    fMsg.clear();
    H h;
    platform::rpc::TransferFromJson(FHorarioConfirmar, h);
    TEntradaConfirmacao e = Entrada(h);
    return ConfirmarMarcacao(v, membro, e, FcdsPassagem, &FcdsMarcacaoNova, &FcdsMarcacaoConexao, fMsg,
                             fVendaCasada, FIdaEVolta);
}

// Here H is deduced from the typed argument, so the method's signature alone selects the input
// class.
template <class H>
bool Objeto(TServicoConfirmacao::TApoio& v, TMembroConfirmacao membro, H& h, platform::Variant& FcdsPassagem,
            std::string& fMsg) {
    TEntradaConfirmacao e = Entrada(h);
    // The seat comes from the input itself, so both marked-seat packets are null, and the two
    // flags that only packet callers supply are fixed to false.
    const bool r = ConfirmarMarcacao(v, membro, e, FcdsPassagem, nullptr, nullptr, fMsg, false, false);
    // Runs whether the confirmation returned true or false, so the caller's object also reflects a
    // refused one. An exception skips it and leaves the object as it was.
    Devolver(e, h);
    return r;
}

}  // namespace

// Each name list follows the order of the method's C++ parameters, with fMsg marked as output.
// When a signature changes, its list here has to change with it.
void TServicoConfirmacao::Publish(platform::rpc::MethodTable<TSMVendas>& table) {
    namespace rule = platform::rpc::rule;
    // One text shared by all ten registrations, so the stated write rule is the same whichever
    // member is called.
    constexpr const char* kRegraSerie =
        "the confirmation's TSessao must be the principal's; the only row written is the next "
        "number of that session agency's form series, a number never reused";
    using platform::rpc::Out;
    // Ties the table of TSMVendas to methods of another class: Confirmacao is the accessor that
    // supplies the service object the methods are called on.
    auto t = table.Service<&TSMVendas::Confirmacao>();
    t.Publish("ConfirmarMarcacaoPoltrona_v3", &TServicoConfirmacao::ConfirmarMarcacaoPoltrona_v3,
              {"FHorarioConfirmar", "FcdsPassagem", "FcdsMarcacaoNova", "FcdsMarcacaoConexao", Out("fMsg"),
               "fVendaCasada", "FIdaEVolta"})
        .Writes(rule::Owner, kRegraSerie);
    t.Publish("ConfirmarMarcacaoPoltrona", &TServicoConfirmacao::ConfirmarMarcacaoPoltrona,
              {"FHorarioConfirmar", "FcdsPassagem", "FcdsMarcacaoNova", "FcdsMarcacaoConexao", Out("fMsg"),
               "fVendaCasada", "FIdaEVolta"})
        .Writes(rule::Owner, kRegraSerie);
    t.Publish("ConfirmarMarcacaoPoltronaClasseTarifaria",
              &TServicoConfirmacao::ConfirmarMarcacaoPoltronaClasseTarifaria,
              {"FHorarioConfirmar", "FcdsPassagem", "FcdsMarcacaoNova", "FcdsMarcacaoConexao", Out("fMsg"),
               "fVendaCasada", "FIdaEVolta"})
        .Writes(rule::Owner, kRegraSerie);
    // The sixth parameter is published as FVendaCadada, unlike the fVendaCasada of the three
    // members above. It matches the C++ parameter of this method, so a caller that passes names
    // has to use this spelling.
    t.Publish("ConfirmarMarcacaoSubstituicaoOperacaoSimultanea",
              &TServicoConfirmacao::ConfirmarMarcacaoSubstituicaoOperacaoSimultanea,
              {"FHorarioConfirmar", "FcdsPassagem", "FcdsMarcacaoNova", "FcdsMarcacaoConexao", Out("fMsg"),
               "FVendaCadada", "FIdaEVolta"})
        .Writes(rule::Owner, kRegraSerie);
    // From here on the lists are shorter: these members take one input naming one seat, so they
    // have no marked-seat packets and no sale flags.
    t.Publish("ConfirmarMarcacaoPoltronaFast", &TServicoConfirmacao::ConfirmarMarcacaoPoltronaFast,
              {"FHorarioConfirmar", "FcdsPassagem", Out("fMsg")})
        .Writes(rule::Owner, kRegraSerie);
    t.Publish("ConfirmarMarcacaoPoltronaFastPrecificacao",
              &TServicoConfirmacao::ConfirmarMarcacaoPoltronaFastPrecificacao,
              {"FHorarioConfirmar", "FcdsPassagem", Out("fMsg")})
        .Writes(rule::Owner, kRegraSerie);
    t.Publish("ConfirmarMarcacaoPoltronaFastPrecificacaoV2",
              &TServicoConfirmacao::ConfirmarMarcacaoPoltronaFastPrecificacaoV2,
              {"FHorarioConfirmar", "FcdsPassagem", Out("fMsg")})
        .Writes(rule::Owner, kRegraSerie);
    t.Publish("ConfirmarMarcacaoPoltronaFastPrecificacaoV3",
              &TServicoConfirmacao::ConfirmarMarcacaoPoltronaFastPrecificacaoV3,
              {"FHorarioConfirmar", "FcdsPassagem", Out("fMsg")})
        .Writes(rule::Owner, kRegraSerie);
    t.Publish("ConfirmarMarcacaoPoltronaOperacaoSimultanea",
              &TServicoConfirmacao::ConfirmarMarcacaoPoltronaOperacaoSimultanea,
              {"FHorarioConfirmar", "FcdsPassagem", Out("fMsg")})
        .Writes(rule::Owner, kRegraSerie);
    // Its input is published under a different name, FJSONHorarioConfirmar, because this member
    // receives raw JSON where the other single-seat ones receive a typed object.
    t.Publish("ConfirmarMarcacaoPoltronaPDV", &TServicoConfirmacao::ConfirmarMarcacaoPoltronaPDV,
              {"FJSONHorarioConfirmar", "FcdsPassagem", Out("fMsg")})
        .Writes(rule::Owner, kRegraSerie);
}

// Builds a new service on every call and returns it by value. The support values are given by
// position, so they must keep the order in which TApoio declares its members. The lambda captures
// this, which means the service must not outlive the module that created it.
TServicoConfirmacao TSMVendas::Confirmacao() {
    return TServicoConfirmacao(
        TServicoConfirmacao::TApoio{Precificacao(), *SMHorario(), Verificacoes(), Impressos(), Poltronas(), Regras(),
                                    [this](const std::string& Agencia, const std::string& Empresa,
                                           const std::string& Modelo, const std::string& UF_Origem) {
                                        // Lets the confirmation ask for a form series by state of
                                        // origin through a plain function, without depending on
                                        // TSMVendas itself. The four arguments are all strings, so
                                        // the compiler would not notice two of them swapped.
                                        return BPe_CalcularSerieBilheteUF(Agencia, Empresa, Modelo, UF_Origem);
                                    }});
}

bool TServicoConfirmacao::ConfirmarMarcacaoPoltrona_v3(boost::json::value& FHorarioConfirmar, Variant& FcdsPassagem,
                                                       Variant& FcdsMarcacaoNova, Variant& FcdsMarcacaoConexao,
                                                       std::string& fMsg, bool fVendaCasada, bool FIdaEVolta) {
    return Pacote<THorarioConfirmar>(apoio_, TMembroConfirmacao::Poltrona_v3, FHorarioConfirmar, FcdsPassagem,
                                     FcdsMarcacaoNova, FcdsMarcacaoConexao, fMsg, fVendaCasada, FIdaEVolta);
}

// Reads the same THorarioConfirmar as the v3 member; the enum value is the whole difference
// between them at this level.
bool TServicoConfirmacao::ConfirmarMarcacaoPoltrona(boost::json::value& FHorarioConfirmar, Variant& FcdsPassagem,
                                                    Variant& FcdsMarcacaoNova, Variant& FcdsMarcacaoConexao,
                                                    std::string& fMsg, bool fVendaCasada, bool FIdaEVolta) {
    return Pacote<THorarioConfirmar>(apoio_, TMembroConfirmacao::Poltrona, FHorarioConfirmar, FcdsPassagem,
                                     FcdsMarcacaoNova, FcdsMarcacaoConexao, fMsg, fVendaCasada, FIdaEVolta);
}

// Has an input class of its own, so fields added to it do not affect the two members above.
bool TServicoConfirmacao::ConfirmarMarcacaoPoltronaClasseTarifaria(boost::json::value& FHorarioConfirmar,
                                                                   Variant& FcdsPassagem, Variant& FcdsMarcacaoNova,
                                                                   Variant& FcdsMarcacaoConexao, std::string& fMsg,
                                                                   bool fVendaCasada, bool FIdaEVolta) {
    return Pacote<THorarioConfirmarClasseTarifaria>(apoio_, TMembroConfirmacao::PoltronaClasseTarifaria,
                                                    FHorarioConfirmar, FcdsPassagem, FcdsMarcacaoNova,
                                                    FcdsMarcacaoConexao, fMsg, fVendaCasada, FIdaEVolta);
}

// A packet member that reads the class the single-seat precificacao member uses.
// THorarioConfirmarFastPrecificacao feeds four members in all, this one, FastPrecificacao,
// OperacaoSimultanea and PDV, so changing it touches both families.
bool TServicoConfirmacao::ConfirmarMarcacaoSubstituicaoOperacaoSimultanea(
    boost::json::value& FHorarioConfirmar, Variant& FcdsPassagem, Variant& FcdsMarcacaoNova,
    Variant& FcdsMarcacaoConexao, std::string& fMsg, bool FVendaCadada, bool FIdaEVolta) {
    return Pacote<THorarioConfirmarFastPrecificacao>(apoio_, TMembroConfirmacao::SubstituicaoOperacaoSimultanea,
                                                     FHorarioConfirmar, FcdsPassagem, FcdsMarcacaoNova,
                                                     FcdsMarcacaoConexao, fMsg, FVendaCadada, FIdaEVolta);
}

// The typed reference is both input and output: after the call it carries the form, contract and
// young flag the confirmation settled on.
bool TServicoConfirmacao::ConfirmarMarcacaoPoltronaFast(THorarioConfirmarFast& FHorarioConfirmar, Variant& FcdsPassagem,
                                                        std::string& fMsg) {
    return Objeto(apoio_, TMembroConfirmacao::Fast, FHorarioConfirmar, FcdsPassagem, fMsg);
}

bool TServicoConfirmacao::ConfirmarMarcacaoPoltronaFastPrecificacao(
    THorarioConfirmarFastPrecificacao& FHorarioConfirmar, Variant& FcdsPassagem, std::string& fMsg) {
    return Objeto(apoio_, TMembroConfirmacao::FastPrecificacao, FHorarioConfirmar, FcdsPassagem, fMsg);
}

// V2 and V3 each have their own input class, and Entrada adapts to whichever optional members
// those classes declare.
bool TServicoConfirmacao::ConfirmarMarcacaoPoltronaFastPrecificacaoV2(
    THorarioConfirmarFastPrecificacaoV2& FHorarioConfirmar, Variant& FcdsPassagem, std::string& fMsg) {
    return Objeto(apoio_, TMembroConfirmacao::FastPrecificacaoV2, FHorarioConfirmar, FcdsPassagem, fMsg);
}

bool TServicoConfirmacao::ConfirmarMarcacaoPoltronaFastPrecificacaoV3(
    THorarioConfirmarFastPrecificacaoV3& FHorarioConfirmar, Variant& FcdsPassagem, std::string& fMsg) {
    return Objeto(apoio_, TMembroConfirmacao::FastPrecificacaoV3, FHorarioConfirmar, FcdsPassagem, fMsg);
}

// Takes the same input class as FastPrecificacao, so only the enum value tells the shared code
// which behaviour to apply.
bool TServicoConfirmacao::ConfirmarMarcacaoPoltronaOperacaoSimultanea(
    THorarioConfirmarFastPrecificacao& FHorarioConfirmar, Variant& FcdsPassagem, std::string& fMsg) {
    return Objeto(apoio_, TMembroConfirmacao::OperacaoSimultanea, FHorarioConfirmar, FcdsPassagem, fMsg);
}

bool TServicoConfirmacao::ConfirmarMarcacaoPoltronaPDV(boost::json::value& FJSONHorarioConfirmar, Variant& FcdsPassagem,
                                                       std::string& fMsg) {
    // Works on its own copy: the caller's JSON is left as it came.
    fMsg.clear();
    // JSON input with a single seat fits neither helper: Pacote would need marked-seat packets and
    // Objeto a caller's typed object to copy back into. The steps are therefore written out here.
    THorarioConfirmarFastPrecificacao h;
    platform::rpc::TransferFromJson(FJSONHorarioConfirmar, h);
    TEntradaConfirmacao e = Entrada(h);
    // Changes made to e end with this call, as there is no Devolver. The caller gets the priced
    // row in FcdsPassagem, the message and the result.
    return ConfirmarMarcacao(apoio_, TMembroConfirmacao::PDV, e, FcdsPassagem, nullptr, nullptr, fMsg, false, false);
}
