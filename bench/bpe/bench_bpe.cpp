// BP-e document benchmark: what the component pays to write one filled document (three
// value components, three payments, buyer, agency) as the issue body (ExecutarESalvarJSON)
// and as the mirror XML (GerarXML), each against a bare serialisation of the same values
// measured in the same run: a Boost.JSON value built from the model and serialised, and
// libxml2's text writer writing the mirror's elements. The two ratios are printed at the
// end (target: at most 2.0 each). No database; run by hand: build/bench/bpe/bench_bpe
#include <benchmark/benchmark.h>
#include <libxml/xmlwriter.h>

#include <algorithm>
#include <boost/json.hpp>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bpe/KaBPe.h"
#include "support/RelatorMedianas.h"
#include "support/DocumentoBPe.h"
#include "platform/core/DateTime.h"

namespace json = boost::json;

namespace {

// One document, filled on first use and shared by all four benchmarks, so both sides of each ratio
// write the same values. It is returned non-const because main sets a field in it and GerarXML
// leaves its text in it.
TKaBPE& Documento() {
    static TKaBPE b = [] {
        TKaBPE d;
        PreencherDocumentoBPe(d);
        return d;
    }();
    return b;
}

// Formats the parts as stored and appends sufixo; no zone conversion takes place. With "-03:00", 5
// January 2027 at 08:07:09 becomes 2027-01-05T08:07:09-03:00, 25 characters, well inside the
// buffer. Callers that need only the date keep the first ten characters.
std::string DataHora(platform::TDateTime dt, const char* sufixo) {
    const platform::DateParts p = platform::DecodeDateTime(dt);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%s", p.Year, p.Month, p.Day, p.Hour,
                  p.Minute, p.Second, sufixo);
    return buf;
}

// ---- Issue body ----------------------------------------------------------------------

void BM_CorpoEmissao(benchmark::State& state) {
    TKaBPE& b = Documento();
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string& corpo = b.ExecutarESalvarJSON();
        bytes = corpo.size();
        benchmark::DoNotOptimize(corpo.data());
    }
    // Size of the last text written, shown beside the time so that the two sides of a ratio can be
    // compared for length.
    state.counters["bytes"] = double(bytes);
}
// The function's name is the key that main passes to Razao, so renaming a benchmark means changing
// the string there too.
BENCHMARK(BM_CorpoEmissao);

// Serves the issuer and the agency. The buyer's address has an email and fewer of these members,
// so it is built in place.
json::object Endereco(const TKaBPe_Endereco& e) {
    return {{"codigo_municipio", e.CodigoMunicipio}, {"nome_municipio", e.NomeMunicipio}, {"uf", e.UF},
            {"bairro", e.Bairro}, {"logradouro", e.Logradouro}, {"numero", e.Numero}, {"cep", e.CEP}};
}

// Baseline for BM_CorpoEmissao. The whole value tree is rebuilt in each iteration, so the time
// covers building it from the model as well as serialising it.
void BM_JSONBoost(benchmark::State& state) {
    const TKaBPE& b = Documento();
    size_t bytes = 0;
    for (auto _ : state) {
        const auto& id = b.Identificacao;
        json::object inf;
        // Boost.JSON reads a braced list as an object only when every element is a pair that
        // starts with a string; otherwise it makes an array. A new member must keep that pair
        // form.
        inf["identificacao"] = {{"codigo_uf", id.CodigoUF}, {"chave_acesso", id.ChaveAcesso},
                                {"tipo_bpe", id.TipoBPe}, {"tipo_ambiente", id.TipoAmbiente},
                                {"data_hora_emissao", DataHora(id.DataHoraEmissao, "-03:00")},
                                {"tipo_emissao", id.TipoEmissao}, {"presenca_comprador", id.PresencaComprador},
                                {"uf_inicio_viagem", id.UFInicioViagem}, {"codigo_inicio_viagem", id.CodigoInicioViagem},
                                {"uf_fim_viagem", id.UFFimViagem}, {"codigo_fim_viagem", id.CodigoFimViagem}};
        const auto& e = b.Emitente;
        inf["emitente"] = {{"cnae", e.CNAE}, {"cnpj", e.CNPJ}, {"inscricao_estadual", e.InscricaoEstadual},
                           {"nome_ou_razao_social", e.RazaoSocial}, {"nome_fantasia", e.NomeFantasia},
                           {"codigo_regime_tributario", e.CRT},
                           {"termo_de_autorizacao_de_servico_regular", e.TAR}, {"endereco", Endereco(e.Endereco)}};
        const auto& c = b.Comprador;
        inf["comprador"] = {{"nome_ou_razao_social", c.Nome}, {"cpf", c.CPF},
                            {"endereco", {{"logradouro", c.Endereco.Logradouro}, {"numero", c.Endereco.Numero},
                                          {"codigo_municipio", c.Endereco.CodigoMunicipio},
                                          {"uf", c.Endereco.UF}, {"email", c.Endereco.Email}}}};
        inf["agencia"] = {{"nome_ou_razao_social", b.Agencia.RazaoSocial}, {"cnpj", b.Agencia.CNPJ},
                          {"endereco", Endereco(b.Agencia.Endereco)}};
        const auto& p = b.Passagem;
        inf["passagem"] = {{"codigo_origem", p.OrigemCodigo}, {"descricao_origem", p.OrigemDescricao},
                           {"codigo_destino", p.DestinoCodigo}, {"descricao_destino", p.DestinoDescricao},
                           {"data_hora_embarque", DataHora(p.DataHoraEmbarque, "-03:00")},
                           {"passageiro", {{"cpf", p.Passageiro.CPF}, {"nome", p.Passageiro.Nome},
                                           {"tipo_documento", p.Passageiro.TipoDocumento},
                                           {"numero_documento", p.Passageiro.NumeroDocumento},
                                           {"data_nascimento", DataHora(p.Passageiro.DataNascimento, "").substr(0, 10)}}}};
        const auto& v = b.Viagem;
        // The trip's data_hora is filled from the passage's boarding time here, whereas the XML
        // baseline reads the trip's own DataHoraViagem.
        inf["viagem"] = {{"codigo_percurso", v.CodigoLinha}, {"descricao_percurso", v.DescricaoLinha},
                         {"tipo", v.TipoViagem}, {"data_hora", DataHora(p.DataHoraEmbarque, "-03:00")},
                         {"tipo_servico", v.TipoServicoCategoria}, {"tipo_trecho", v.TipoTrecho},
                         {"acomodacao", v.Acomodacao}, {"prefixo_linha", v.PrefixoLinha}, {"poltrona", v.Poltrona}};
        // Built apart because its length comes from the model; std::move below then hands the
        // array over instead of copying its elements.
        json::array componentes;
        for (const auto& k : b.Valor.Componentes)
            componentes.push_back(json::object{{"tipo", k.Tipo}, {"descricao", k.Descricao}, {"valor", k.Valor}});
        inf["valor"] = {{"total", b.Valor.Total}, {"desconto", b.Valor.Desconto}, {"pago", b.Valor.Pago},
                        {"troco", b.Valor.Troco}, {"componentes", std::move(componentes)}};
        // The doubled braces keep a single member an object: {{"icms", x}} has one key, while
        // {"icms", x} would become an array of two elements.
        inf["impostos"] = {{"icms", {{"tipo", {{"cst", b.Impostos.CST},
                                               {"base_de_calculo", b.Impostos.ICMS.ValorBaseDeCalculo},
                                               {"aliquota", b.Impostos.ICMS.Aliquota},
                                               {"valor", b.Impostos.ICMS.Valor}}}}}};
        json::array pagamentos;
        for (const auto& pg : b.Pagamento) {
            json::object o{{"forma", pg.Forma}, {"valor", pg.Valor}};
            // Only forms 03 and 04 get the card member. The XML baseline makes the same test, so
            // keep the two in step.
            if (pg.Forma == "03" || pg.Forma == "04")
                o["cartao"] = {{"tipo_integracao", pg.Cartao.TipoIntegracao}, {"valor", pg.Cartao.Valor},
                               {"cnpj", pg.Cartao.CNPJ}, {"bandeira", pg.Cartao.Bandeira},
                               {"numero_autorizacao", pg.Cartao.Autorizacao}};
            pagamentos.push_back(std::move(o));
        }
        inf["pagamento"] = std::move(pagamentos);
        inf["informacoes_adicionais"] = {{"fisco", b.InformacoesAdicionais.Fisco},
                                         {"contribuinte", b.InformacoesAdicionais.Contribuinte}};
        json::object raiz{{"id", b.DadosVenda.VendaItemBPe_Id}, {"pessoa_id", b.Usuario_Id}};
        raiz["informacoes"] = std::move(inf);
        const std::string texto = json::serialize(raiz);
        bytes = texto.size();
        benchmark::DoNotOptimize(texto.data());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_JSONBoost);

// ---- Mirror XML ----------------------------------------------------------------------

void BM_EspelhoXML(benchmark::State& state) {
    TKaBPE& b = Documento();
    size_t bytes = 0;
    for (auto _ : state) {
        // GerarXML leaves its text in XMLOriginal, which is then read for the size and to keep the
        // result from being optimised away.
        b.GerarXML();
        bytes = b.XMLOriginal.size();
        benchmark::DoNotOptimize(b.XMLOriginal.data());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_EspelhoXML);

// Thin layer over a libxml2 text writer that it only borrows: the caller creates and frees it.
// Each Abre needs its Fecha, which closes the innermost open element without checking a name. The
// value methods leave out an element whose value is empty or zero.
class Escritor {
public:
    explicit Escritor(xmlTextWriterPtr w) : w_(w) {}
    void Abre(const char* tag) { xmlTextWriterStartElement(w_, X(tag)); }
    void Fecha() { xmlTextWriterEndElement(w_); }
    void Texto(const char* tag, const std::string& v) {
        // libxml2 escapes the content, so a value may hold characters such as & or <.
        if (!v.empty()) xmlTextWriterWriteElement(w_, X(tag), X(v.c_str()));
    }
    void Inteiro(const char* tag, long v) {
        if (v != 0) xmlTextWriterWriteFormatElement(w_, X(tag), "%ld", v);
    }
    void Decimal(const char* tag, double v) {
        // The test is on the exact value, not the printed one: 0 writes nothing, but 0.004 writes
        // 0.00.
        if (v != 0) xmlTextWriterWriteFormatElement(w_, X(tag), "%.2f", v);
    }
    void DataHora(const char* tag, platform::TDateTime dt) {
        // A zero date counts as not set. The leading :: is needed because this method hides the
        // free function of the same name.
        if (dt.Value != 0) Texto(tag, ::DataHora(dt, ""));
    }

private:
    // Only the pointer type changes, to libxml2's unsigned xmlChar; the bytes pass through as they
    // are, so they must already be UTF-8.
    static const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
    xmlTextWriterPtr w_;
};

// Baseline for BM_EspelhoXML. The buffer and the writer are created and freed in each iteration,
// so their cost is part of the time.
void BM_XMLlibxml2(benchmark::State& state) {
    const TKaBPE& b = Documento();
    size_t bytes = 0;
    for (auto _ : state) {
        xmlBufferPtr buf = xmlBufferCreate();
        xmlTextWriterPtr w = xmlNewTextWriterMemory(buf, 0);
        xmlTextWriterStartDocument(w, nullptr, "UTF-8", nullptr);
        Escritor x(w);
        x.Abre("BPe");
        // Attributes must come straight after their element's start: once a child or text is
        // written the start tag is closed and they are refused.
        xmlTextWriterWriteAttribute(w, BAD_CAST "xmlns", BAD_CAST "http://www.portalfiscal.inf.br/bpe");
        x.Abre("infBPe");
        // BAD_CAST is a plain cast macro, so it applies to the result of c_str() and not to the
        // string. The temporary string lives until the call ends, by which time the writer has
        // taken its text.
        xmlTextWriterWriteAttribute(w, BAD_CAST "Id", BAD_CAST("BPe" + b.Resposta.ChaveAcesso).c_str());
        xmlTextWriterWriteAttribute(w, BAD_CAST "versao", BAD_CAST "1.0");
        const auto& id = b.Identificacao;
        x.Abre("identificacao");
        x.Inteiro("codigo_uf", id.CodigoUF);
        x.Texto("serie", id.Serie);
        x.Inteiro("numero", id.Numero);
        x.Inteiro("tipo_bpe", id.TipoBPe);
        x.Inteiro("tipo_ambiente", id.TipoAmbiente);
        x.Texto("mod", id.Modelo);
        x.DataHora("data_hora_emissao", id.DataHoraEmissao);
        x.Inteiro("tipo_emissao", id.TipoEmissao);
        x.Inteiro("presenca_comprador", id.PresencaComprador);
        x.Texto("uf_inicio_viagem", id.UFInicioViagem);
        x.Texto("codigo_inicio_viagem", id.CodigoInicioViagem);
        x.Texto("uf_fim_viagem", id.UFFimViagem);
        x.Texto("codigo_fim_viagem", id.CodigoFimViagem);
        x.Fecha();
        const auto& e = b.Emitente;
        x.Abre("emitente");
        x.Inteiro("cnae", e.CNAE);
        x.Texto("cnpj", e.CNPJ);
        x.Texto("inscricao_estadual", e.InscricaoEstadual);
        x.Texto("nome_ou_razao_social", e.RazaoSocial);
        x.Texto("inscricao_municipal", e.InscricaoMunicipal);
        x.Inteiro("codigo_regime_tributario", e.CRT);
        x.Texto("termo_de_autorizacao_de_servico_regular", e.TAR);
        x.Abre("endereco");
        x.Texto("codigo_municipio", e.Endereco.CodigoMunicipio);
        x.Texto("nome_municipio", e.Endereco.NomeMunicipio);
        x.Texto("uf", e.Endereco.UF);
        x.Texto("bairro", e.Endereco.Bairro);
        x.Texto("logradouro", e.Endereco.Logradouro);
        x.Inteiro("numero", e.Endereco.Numero);
        x.Texto("CEP", e.Endereco.CEP);
        // Two closes in a row: the first ends endereco, the second emitente.
        x.Fecha();
        x.Fecha();
        const auto& c = b.Comprador;
        x.Abre("comp");
        x.Texto("xNome", c.Nome);
        x.Texto("CPF", c.CPF);
        x.Abre("enderComp");
        x.Texto("xLgr", c.Endereco.Logradouro);
        x.Inteiro("nro", c.Endereco.Numero);
        x.Texto("cMun", c.Endereco.CodigoMunicipio);
        x.Texto("UF", c.Endereco.UF);
        x.Texto("Email", c.Endereco.Email);
        x.Fecha();
        x.Fecha();
        const auto& a = b.Agencia;
        x.Abre("Agencia");
        x.Texto("xNome", a.RazaoSocial);
        x.Texto("CNPJ", a.CNPJ);
        x.Abre("enderAgencia");
        x.Texto("xLgr", a.Endereco.Logradouro);
        x.Inteiro("nro", a.Endereco.Numero);
        x.Texto("cMun", a.Endereco.CodigoMunicipio);
        x.Texto("xMun", a.Endereco.NomeMunicipio);
        x.Texto("UF", a.Endereco.UF);
        x.Fecha();
        x.Fecha();
        const auto& p = b.Passagem;
        x.Abre("passagem");
        x.Texto("codigo_origem", p.OrigemCodigo);
        x.Texto("descricao_origem", p.OrigemDescricao);
        x.Texto("codigo_destino", p.DestinoCodigo);
        x.Texto("descricao_destino", p.DestinoDescricao);
        x.DataHora("data_hora_embarque", p.DataHoraEmbarque);
        x.Abre("passageiro");
        x.Texto("nome", p.Passageiro.Nome);
        x.Inteiro("tipo_documento", p.Passageiro.TipoDocumento);
        x.Texto("numero_documento", p.Passageiro.NumeroDocumento);
        x.Texto("CPF", p.Passageiro.CPF);
        // Calls the free function and not x.DataHora because only the date part is wanted, so a
        // zero date is not left out here.
        x.Texto("dNasc", DataHora(p.Passageiro.DataNascimento, "").substr(0, 10));
        x.Fecha();
        x.Fecha();
        const auto& v = b.Viagem;
        x.Abre("viagem");
        x.Texto("codigo_percurso", v.CodigoLinha);
        x.Texto("descricao_percurso", v.DescricaoLinha);
        x.Texto("tipo", v.TipoViagem);
        x.DataHora("data_hora", v.DataHoraViagem);
        x.Inteiro("tipo_servico", v.TipoServicoCategoria);
        x.Inteiro("tipo_trecho", v.TipoTrecho);
        x.Inteiro("acomodacao", v.Acomodacao);
        x.Texto("prefixo", v.PrefixoLinha);
        x.Texto("poltrona", v.Poltrona);
        x.Fecha();
        x.Abre("valor");
        x.Decimal("total", b.Valor.Total);
        x.Decimal("desconto", b.Valor.Desconto);
        x.Decimal("pago", b.Valor.Pago);
        x.Decimal("troco", b.Valor.Troco);
        // Each component becomes its own componentes element directly under valor, with no element
        // around the group, where the JSON baseline has one array.
        for (const auto& k : b.Valor.Componentes) {
            x.Abre("componentes");
            x.Texto("tipo", k.Tipo);
            x.Texto("descricao", k.Descricao);
            x.Decimal("valor", k.Valor);
            x.Fecha();
        }
        x.Fecha();
        x.Abre("impostos");
        x.Abre("icms");
        x.Abre("tipo");
        x.Texto("cst", b.Impostos.CST);
        x.Decimal("base_de_calculo", b.Impostos.ICMS.ValorBaseDeCalculo);
        x.Decimal("aliquota", b.Impostos.ICMS.Aliquota);
        x.Decimal("valor", b.Impostos.ICMS.Valor);
        // The three closes end tipo, icms and impostos, in that order.
        x.Fecha();
        x.Fecha();
        x.Fecha();
        for (const auto& pg : b.Pagamento) {
            x.Abre("pagamento");
            x.Texto("forma", pg.Forma);
            x.Decimal("valor", pg.Valor);
            if (pg.Forma == "03" || pg.Forma == "04") {
                x.Abre("card");
                x.Inteiro("tpIntegra", pg.Cartao.TipoIntegracao);
                x.Texto("CNPJ", pg.Cartao.CNPJ);
                x.Inteiro("tBand", pg.Cartao.Bandeira);
                x.Texto("cAut", pg.Cartao.Autorizacao);
                x.Fecha();
            }
            x.Fecha();
        }
        // BPe and infBPe are still open here; ending the document closes them both.
        xmlTextWriterEndDocument(w);
        // The writer goes first, so nothing it still holds is missing when the length is read. The
        // buffer is separate and must stay until its content has been used.
        xmlFreeTextWriter(w);
        bytes = size_t(xmlBufferLength(buf));
        benchmark::DoNotOptimize(xmlBufferContent(buf));
        xmlBufferFree(buf);
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_XMLlibxml2);

using Relator = velumar::bench::RelatorMedianas;

// Divides the component's median by the baseline's: 30 against 20 prints 1.50, and 50 against 20
// prints 2.50 with the ABOVE TARGET mark. The test uses the unrounded ratio, so 2.004 prints as
// 2.00 and is still marked. The mark is text only; the exit code does not change.
void Razao(Relator& r, const char* titulo, const char* nosso, const char* puro) {
    const double a = r.Mediana(nosso), b = r.Mediana(puro);
    // A median of 0 or less leaves nothing to compare, so no line is printed and no division by
    // zero can happen.
    if (a <= 0 || b <= 0) return;
    std::printf("%s: %.2f (target <= 2.0)%s\n", titulo, a / b, a / b <= 2.0 ? "" : "  ABOVE TARGET");
}

}  // namespace

int main(int argc, char** argv) {
    // Repeated and interleaved by default: both sides then see the same machine load.
    std::vector<char*> args(argv, argv + argc);
    // args keeps raw pointers into these two strings, so they are locals of main and outlive the
    // call to Initialize.
    std::string reps = "--benchmark_repetitions=5";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    // A repetitions flag from the caller switches off both defaults, so interleaving must then be
    // asked for as well.
    bool given = false;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0) given = true;
    if (!given) {
        args.push_back(reps.data());
        args.push_back(interleave.data());
    }
    int n = int(args.size());
    // Initialize takes out the flags it knows and lowers n to match; whatever is left over is not
    // looked at here.
    benchmark::Initialize(&n, args.data());
    // BM_XMLlibxml2 builds the document's Id from Resposta.ChaveAcesso, so the key is copied there
    // before any benchmark runs.
    Documento().Resposta.ChaveAcesso = Documento().Identificacao.ChaveAcesso;
    Relator relator;
    // The ratios can be read only after this returns, because relator gathers the timings during
    // the run.
    benchmark::RunSpecifiedBenchmarks(&relator);
    std::printf("\nmedians of CPU time per document\n");
    Razao(relator, "issue body (ExecutarESalvarJSON) / Boost.JSON value serialised", "BM_CorpoEmissao",
          "BM_JSONBoost");
    Razao(relator, "mirror XML (GerarXML) / libxml2 text writer", "BM_EspelhoXML", "BM_XMLlibxml2");
    benchmark::Shutdown();
    return 0;
}
