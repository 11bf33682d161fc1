// The issue body: the demonstration document byte for byte, then the rules that change
// keys or values, each as a table of cases over one small document.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <cstdlib>
#include <ctime>
#include <string>

#include "support/DocumentoBPe.h"
#include "bpe/KaBPe.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"

namespace json = boost::json;
using platform::EncodeDateTime;

namespace {

// The process time zone for one test; the body reads it when TimeZone is 0.
class FusoDoProcesso {
public:
    // Must run before the body is built, because TZ is read during generation. tzset makes the C
    // library take up the new value at once.
    explicit FusoDoProcesso(const char* tz) {
        // The text is copied into a string because setenv may invalidate the pointer getenv
        // returned. An unset TZ leaves both members at their defaults.
        if (const char* atual = std::getenv("TZ")) anterior_ = atual, tinha_ = true;
        setenv("TZ", tz, 1);
        tzset();
    }
    // Puts the old zone back when the scope ends, also when a test leaves early. TZ belongs to the
    // whole process, so a zone left behind would change the dates of later tests.
    ~FusoDoProcesso() {
        if (tinha_) setenv("TZ", anterior_.c_str(), 1); else unsetenv("TZ");
        tzset();
    }

private:
    std::string anterior_;
    // Tells an unset TZ from one set to an empty string. The two can mean different zones to the C
    // library, so the destructor can't judge by anterior_ alone.
    bool tinha_ = false;
};

// parse throws on text that isn't a single JSON document, and at throws on an absent key, so
// calling this also checks the syntax of the body. The object is returned by value and outlives
// the parsed document.
json::object Informacoes(const std::string& corpo) {
    return json::parse(corpo).as_object().at("informacoes").as_object();
}

// as_string throws for a value of another kind, so a field sent as a number fails the test instead
// of being converted.
std::string Texto(const json::value& v) { return std::string(v.as_string()); }

}  // namespace

// The test sets just the ids, the time zone and two dates. Issuer, route, prices and the rest of
// the expected body come from the object itself or from MontarJSON(true), so changing one of those
// values breaks this comparison.
TEST(CorpoEmissao, DocumentoDeDemonstracaoByteAByte) {
    TKaBPE b;
    b.DadosVenda.VendaItemBPe_Id = 7;
    b.Usuario_Id = 3;
    b.TimeZone = -240;
    b.Identificacao.DataHoraEmissao = EncodeDateTime(2019, 5, 1, 14, 30, 0);
    b.Passagem.DataHoraEmbarque = EncodeDateTime(2019, 5, 1, 15, 0, 0);
    b.MontarJSON(true);
    // Comparing the whole string also fixes key order, spacing and number format: 98.8 has no
    // trailing zero and 100 no decimals. The birth date, not set here, goes out as 1899-12-30, and
    // an empty payment list is still written as [].
    EXPECT_EQ(b.ExecutarESalvarJSON(),
              R"({"id":7,"pessoa_id":3,"informacoes":{"identificacao":{"codigo_uf":50,"chave_acesso":"",)"
              R"("tipo_bpe":0,"tipo_ambiente":2,"data_hora_emissao":"2019-05-01T14:30:00-04:00","tipo_emissao":1,)"
              R"("presenca_comprador":1,"uf_inicio_viagem":"MS","codigo_inicio_viagem":"5002704",)"
              R"("uf_fim_viagem":"RO","codigo_fim_viagem":"1100122"},"emitente":{"cnae":0,)"
              R"("cnpj":"11222333000181","inscricao_estadual":"283000001",)"
              R"("nome_ou_razao_social":"Empresa Exemplo de Transportes Ltda",)"
              R"("nome_fantasia":"Exemplo Transportes","inscricao_municipal":"1000001",)"
              R"("codigo_regime_tributario":0,"termo_de_autorizacao_de_servico_regular":"",)"
              R"("endereco":{"codigo_municipio":"5002704","nome_municipio":"Campo Grande","uf":"MS",)"
              R"("bairro":"Centro","logradouro":"Rua das Amostras","numero":100,"cep":"79002000"}},)"
              R"("passagem":{"codigo_origem":"0771","descricao_origem":"Campo grande","codigo_destino":"0962",)"
              R"("descricao_destino":"Ji-Parana","data_hora_embarque":"2019-05-01T15:00:00-04:00",)"
              R"("passageiro":{"nome":"","tipo_documento":1,"numero_documento":"999999",)"
              R"("data_nascimento":"1899-12-30"}},"viagem":{"codigo_percurso":"01998",)"
              R"("descricao_percurso":"Campo grande x Ji-Parana","tipo":"00",)"
              R"("data_hora":"2019-05-01T15:00:00-04:00","tipo_servico":1,"tipo_trecho":0,"acomodacao":1},)"
              R"("valor":{"total":100,"desconto":0,"pago":100,"troco":0,"componentes":[{"tipo":"01",)"
              R"("descricao":"TARIFA","valor":98.8},{"tipo":"02","descricao":"TAXA EMBARQUE","valor":1.2}]},)"
              R"("impostos":{"icms":{"tipo":{"cst":"00","base_de_calculo":100,"aliquota":17,"valor":17}}},)"
              R"("pagamento":[]}})");
}

TEST(CorpoEmissao, DocumentoPreenchidoByteAByte) {
    TKaBPE b;
    PreencherDocumentoBPe(b);
    // The amounts agree with each other: 140.25 + 9.75 + 5.5 = 155.5 in total, payments of 20 +
    // 100 + 40 = 160, change of 4.5, and 12% of 155.5 = 18.66. The municipality code is a number
    // under comprador but a string under agencia and emitente, and the accent in Pedágio is kept
    // in a component's description.
    EXPECT_EQ(b.ExecutarESalvarJSON(),
              R"({"id":4711,"pessoa_id":12,"informacoes":{"identificacao":{"codigo_uf":35,)"
              R"("chave_acesso":"35190511222333000181630010000012341000012345","tipo_bpe":0,"tipo_ambiente":2,)"
              R"("data_hora_emissao":"2019-05-01T14:30:00-03:00","tipo_emissao":1,"presenca_comprador":2,)"
              R"("uf_inicio_viagem":"SP","codigo_inicio_viagem":"3550308","uf_fim_viagem":"RJ",)"
              R"("codigo_fim_viagem":"3304557"},"emitente":{"cnae":4922101,"cnpj":"11222333000181",)"
              R"("inscricao_estadual":"110042490114","nome_ou_razao_social":"Viacao Exemplo Ltda",)"
              R"("nome_fantasia":"Exemplo","codigo_regime_tributario":3,)"
              R"("termo_de_autorizacao_de_servico_regular":"123456","endereco":{"codigo_municipio":"3550308",)"
              R"("nome_municipio":"Sao Paulo","uf":"SP","bairro":"Centro","logradouro":"Avenida Central",)"
              R"("numero":1500,"cep":"01001000"}},"comprador":{"nome_ou_razao_social":"Maria da Silva",)"
              R"("cpf":"12345678909","endereco":{"logradouro":"Rua Um","numero":10,"codigo_municipio":3550308,)"
              R"("uf":"SP","email":"maria@example.com"}},"agencia":{"nome_ou_razao_social":"Agencia Central",)"
              R"("cnpj":"99888777000166","endereco":{"logradouro":"Rua da Estacao","numero":5,)"
              R"("codigo_municipio":"3550308","bairro":"","nome_municipio":"Sao Paulo","uf":"SP"}},)"
              R"("passagem":{"codigo_origem":"0001","descricao_origem":"Sao Paulo","codigo_destino":"0002",)"
              R"("descricao_destino":"Rio de Janeiro","data_hora_embarque":"2019-05-01T22:00:00-03:00",)"
              R"("passageiro":{"cpf":"12345678909","nome":"Maria da Silva","tipo_documento":1,)"
              R"("numero_documento":"123456789","data_nascimento":"1980-02-29"}},"viagem":{)"
              R"("codigo_percurso":"1001","descricao_percurso":"Sao Paulo x Rio de Janeiro","tipo":"00",)"
              R"("data_hora":"2019-05-01T22:00:00-03:00","tipo_servico":1,"tipo_trecho":1,"acomodacao":2,)"
              R"("prefixo_linha":"12-0345-00","poltrona":"7"},"valor":{"total":155.5,"desconto":0,"pago":160,)"
              R"("troco":4.5,"componentes":[{"tipo":"01","descricao":"Tarifa","valor":140.25},)"
              R"({"tipo":"02","descricao":"Taxa de embarque","valor":9.75},)"
              R"({"tipo":"03","descricao":"Pedágio","valor":5.5}]},"impostos":{"icms":{"tipo":{"cst":"00",)"
              R"("base_de_calculo":155.5,"aliquota":12,"valor":18.66}}},"pagamento":[{"forma":"01","valor":20},)"
              R"({"forma":"03","valor":100,"cartao":{"tipo_integracao":2,"valor":100,"cnpj":"01027058000191",)"
              R"("bandeira":"02","numero_autorizacao":"123456"}},{"forma":"04","valor":40,"cartao":{)"
              R"("tipo_integracao":2,"valor":40,"cnpj":"01027058000191","bandeira":"01",)"
              R"("numero_autorizacao":"778899"}}],"informacoes_adicionais":{)"
              R"("fisco":"Documento emitido por ME\\nOptante do Simples","contribuinte":"Boa viagem!"}}})");
}

// Issue type 2 puts serie and numero where chave_acesso stood and adds the entry time and the
// reason at the end of identificacao. The first search string runs from codigo_uf to tipo_bpe, so
// it also fixes the position of the two numbers.
TEST(CorpoEmissao, ContingenciaTrocaAChavePelaSerieENumero) {
    TKaBPE b;
    PreencherDocumentoBPe(b);
    b.Identificacao.TipoEmissao = 2;
    b.Identificacao.DataHoraEntradaContingencia = EncodeDateTime(2019, 5, 1, 14, 0, 0);
    b.Identificacao.JustificativaContingencia = "Falha de comunicacao";
    const std::string corpo = b.GerarJSONEmissao();
    EXPECT_NE(corpo.find(R"("identificacao":{"codigo_uf":35,"serie":1,"numero":1234,"tipo_bpe":0,)"),
              std::string::npos);
    EXPECT_NE(corpo.find(R"("codigo_fim_viagem":"3304557","data_hora_entrada_contigencia":)"
                         R"("2019-05-01T14:00:00-03:00","justificativa_contigencia":"Falha de comunicacao"})"),
              std::string::npos);
    // The key is still filled in on the object, so its absence here comes from the issue type and
    // not from missing data.
    EXPECT_EQ(corpo.find("chave_acesso"), std::string::npos);
    // The card operator's CNPJ does not go in contingency.
    EXPECT_NE(corpo.find(R"("cartao":{"tipo_integracao":2,"valor":100,"bandeira":"02")"), std::string::npos);

    // The issue for storage is always a normal one.
    const std::string salvo = b.ExecutarESalvarJSON();
    // The same object, still with TipoEmissao 2, must give the access key again, so
    // GerarJSONEmissao may not have cleared it.
    EXPECT_NE(salvo.find("\"chave_acesso\""), std::string::npos);
    // This fragment occurs in both contingency keys, so one search rules out the two of them.
    EXPECT_EQ(salvo.find("contigencia"), std::string::npos);
}

// TimeZone counts minutes from UTC: -180 gives -03:00 and 90 gives +01:30. With 0 the offset comes
// from the process zone, and if that is also zero no suffix is written. POSIX TZ strings count the
// other way round, hours west of Greenwich, so "<-03>3" means -03:00 and "<+0530>-5:30" means
// +05:30.
TEST(CorpoEmissao, DataHoraLevaODeslocamentoDoFuso) {
    struct Caso {
        int timeZone;
        const char* tzDoProcesso;
        const char* esperado;
    } casos[] = {
        {-180, "UTC", "2019-05-01T14:30:00-03:00"},
        {-240, "UTC", "2019-05-01T14:30:00-04:00"},
        {90, "UTC", "2019-05-01T14:30:00+01:30"},
        {0, "UTC", "2019-05-01T14:30:00"},
        {0, "<-03>3", "2019-05-01T14:30:00-03:00"},
        {0, "<+0530>-5:30", "2019-05-01T14:30:00+05:30"},
    };
    for (const auto& c : casos) {
        // Built anew in each pass and declared before the document, so the zone is in force while
        // the body is generated and is restored before the next case.
        FusoDoProcesso fuso(c.tzDoProcesso);
        TKaBPE b;
        b.TimeZone = c.timeZone;
        b.Identificacao.DataHoraEmissao = EncodeDateTime(2019, 5, 1, 14, 30, 0);
        const auto id = Informacoes(b.GerarJSONEmissao()).at("identificacao").as_object();
        EXPECT_EQ(Texto(id.at("data_hora_emissao")), c.esperado) << c.timeZone << " " << c.tzDoProcesso;
    }
}

// Boarding at 10:00 with issue at 10:05 is sent as 10:05 under passagem, while viagem keeps the
// real 10:00. Both fields come from DataHoraEmbarque, so the adjustment must not be written back
// before viagem is built.
TEST(CorpoEmissao, EmbarqueAntesDaEmissaoViajaComAHoraDaEmissao) {
    TKaBPE b;
    // A fixed offset keeps the expected text independent of the zone of the machine running the
    // test.
    b.TimeZone = -180;
    b.Passagem.DataHoraEmbarque = EncodeDateTime(2019, 5, 1, 10, 0, 0);
    b.Identificacao.DataHoraEmissao = EncodeDateTime(2019, 5, 1, 10, 5, 0);
    const auto inf = Informacoes(b.GerarJSONEmissao());
    EXPECT_EQ(Texto(inf.at("passagem").at("data_hora_embarque")), "2019-05-01T10:05:00-03:00");
    EXPECT_EQ(Texto(inf.at("viagem").at("data_hora")), "2019-05-01T10:00:00-03:00");
}

// For origin MS the code comes from Sentido: Ida gives 1 and Volta gives 2. The match is case
// sensitive, and other text, the empty one included, passes through unchanged. For SP the line
// code is sent and Sentido is ignored.
TEST(CorpoEmissao, PercursoDeMatoGrossoDoSulPeloSentido) {
    struct Caso {
        const char* uf;
        const char* sentido;
        const char* esperado;
    } casos[] = {{"MS", "Ida", "1"}, {"MS", "Volta", "2"}, {"MS", "volta", "volta"},
                 {"MS", "", ""},     {"SP", "Volta", "0500"}};
    for (const auto& c : casos) {
        TKaBPE b;
        b.Passagem.OrigemUF = c.uf;
        b.Viagem.Sentido = c.sentido;
        // Set in each case, so the MS rows also show that the line code isn't used as a fallback,
        // even when Sentido is empty.
        b.Viagem.CodigoLinha = "0500";
        EXPECT_EQ(Texto(Informacoes(b.GerarJSONEmissao()).at("viagem").at("codigo_percurso")), c.esperado)
            << c.uf << " " << c.sentido;
    }
}

// The service fee (5.00) inside cash 3.00, a card of 50.00 and cash 20.00.
class TaxaDeIntermediacao : public ::testing::Test {
protected:
    // The sums match on both sides: components 68.1 + 4.9 = 73 and payments 3 + 50 + 20 = 73. The
    // first payment is smaller than the fee of 5, while the second and third could both carry it,
    // which shows which one is picked.
    void SetUp() override {
        b.Valor.Intermediacao = platform::Currency(5);
        b.Valor.Total = 73;
        b.Valor.Pago = 73;
        // Each reference is finished with before the next Add on the same list, so the setup
        // doesn't depend on references surviving growth of the list.
        auto& tarifa = b.Valor.Componentes.Add();
        tarifa.Tipo = "01";
        tarifa.Descricao = "TARIFA";
        tarifa.Valor = 68.1;
        auto& taxa = b.Valor.Componentes.Add();
        taxa.Tipo = "02";
        taxa.Descricao = "Taxa de embarque";
        taxa.Valor = 4.9;
        auto& dinheiro = b.Pagamento.Add();
        dinheiro.Forma = "01";
        dinheiro.Valor = 3;
        auto& cartao = b.Pagamento.Add();
        cartao.Forma = "03";
        cartao.Valor = 50;
        // The card group has its own amount beside the payment's. Both start at 50 and both have
        // to come down to 45.
        cartao.Cartao.Valor = 50;
        auto& resto = b.Pagamento.Add();
        resto.Forma = "01";
        resto.Valor = 20;
    }
    // GoogleTest builds a new fixture for each test, so amounts changed while generating in one
    // test don't reach the next.
    TKaBPE b;
};

// The fee leaves the total and the paid amount (73 - 5 = 68), the TARIFA component (68.1 - 5 =
// 63.1) and one payment, the card (50 - 5 = 45). The boarding tax stays at 4.9. Both sides still
// agree: 63.1 + 4.9 = 68 and 3 + 45 + 20 = 68.
TEST_F(TaxaDeIntermediacao, SaiDoValorEDoPrimeiroPagamentoMaiorQueEla) {
    const std::string corpo = b.ExecutarESalvarJSON();
    EXPECT_NE(corpo.find(R"("valor":{"total":68,"desconto":0,"pago":68,"troco":0,"componentes":[)"
                         R"({"tipo":"01","descricao":"TARIFA","valor":63.1},)"
                         R"({"tipo":"02","descricao":"Taxa de embarque","valor":4.9}]})"),
              std::string::npos) << corpo;
    EXPECT_NE(corpo.find(R"("pagamento":[{"forma":"01","valor":3},{"forma":"03","valor":45,)"
                         R"("cartao":{"tipo_integracao":0,"valor":45,"cnpj":"","bandeira":"00",)"
                         R"("numero_autorizacao":"123"}},{"forma":"01","valor":20}])"),
              std::string::npos) << corpo;
    // The flag has to read false after the call, so a later GerarJSONEmissao on this object
    // doesn't start with it on.
    EXPECT_FALSE(b.eJSONIntermediacao);
}

// Called directly, GerarJSONEmissao leaves the total at 73 and the fare at 68.1, yet still takes
// the fee from the card. The payments sent then add up to 68, and the difference of 5 is the fee.
TEST_F(TaxaDeIntermediacao, SemIntermediacaoNoJSONSoOsPagamentosDescontam) {
    const std::string corpo = b.GerarJSONEmissao();
    EXPECT_NE(corpo.find(R"("total":73,"desconto":0,"pago":73,)"), std::string::npos) << corpo;
    EXPECT_NE(corpo.find(R"("descricao":"TARIFA","valor":68.1})"), std::string::npos) << corpo;
    EXPECT_NE(corpo.find(R"({"forma":"03","valor":45,"cartao":{"tipo_integracao":0,"valor":45,)"),
              std::string::npos) << corpo;
}

// Everything but digits is removed, and leading zeros stay: NSU-0042 gives 0042. Without digits
// both fields fall back to 123. A document number of two digits also becomes 123, whereas an
// authorisation of one digit is kept as 7, so the two fields don't share one minimum length.
TEST(CorpoEmissao, DocumentoEAutorizacaoSoComDigitos) {
    struct Caso {
        const char* documento;
        const char* autorizacao;
        const char* documentoEsperado;
        const char* autorizacaoEsperada;
    } casos[] = {
        {"12", "", "123", "123"},
        {"12.345.678-9", "ABC", "123456789", "123"},
        {"RG 1234", "NSU-0042", "1234", "0042"},
        {"", "7", "123", "7"},
    };
    for (const auto& c : casos) {
        TKaBPE b;
        b.Passagem.Passageiro.NumeroDocumento = c.documento;
        auto& pg = b.Pagamento.Add();
        // A card form is needed here, since cash and the other forms carry no cartao group to read
        // the authorisation from.
        pg.Forma = "04";
        pg.Cartao.Autorizacao = c.autorizacao;
        const auto inf = Informacoes(b.GerarJSONEmissao());
        EXPECT_EQ(Texto(inf.at("passagem").at("passageiro").at("numero_documento")), c.documentoEsperado);
        EXPECT_EQ(Texto(inf.at("pagamento").at(0).at("cartao").at("numero_autorizacao")),
                  c.autorizacaoEsperada);
    }
}

// Brands are sent as two digits, so 6 goes out as 06, and from 7 upwards they become 99.
TEST(CorpoEmissao, BandeiraAcimaDeSeisViraNoventaENoveNoModelo) {
    struct Caso {
        int bandeira;
        const char* esperado;
        int noModelo;
    } casos[] = {{1, "01", 1}, {6, "06", 6}, {7, "99", 99}, {9, "99", 99}};
    for (const auto& c : casos) {
        TKaBPE b;
        auto& pg = b.Pagamento.Add();
        pg.Forma = "03";
        pg.Cartao.Bandeira = c.bandeira;
        const auto inf = Informacoes(b.GerarJSONEmissao());
        EXPECT_EQ(Texto(inf.at("pagamento").at(0).at("cartao").at("bandeira")), c.esperado);
        // pg refers to the payment inside b, so this shows that generating the body changes the
        // object: after sending brand 7, the model itself holds 99.
        EXPECT_EQ(pg.Cartao.Bandeira, c.noModelo);
    }
}

// Of the forms tried, 03 and 04 get the group. The payments are otherwise left at their defaults,
// so the form alone decides, not whether card data was filled in.
TEST(CorpoEmissao, SoCartoesLevamGrupoCartao) {
    for (const char* forma : {"01", "02", "03", "04", "05", "99"}) {
        TKaBPE b;
        b.Pagamento.Add().Forma = forma;
        const auto pg = Informacoes(b.GerarJSONEmissao()).at("pagamento").at(0).as_object();
        const bool cartao = std::string(forma) == "03" || std::string(forma) == "04";
        EXPECT_EQ(pg.contains("cartao"), cartao) << forma;
    }
}

// The CST chooses which fields are sent, not which are filled in: all four amounts are set in each
// case. With 40 just the code goes out, with 20 all of them, and with 00 the reduction percentage
// is left out even though it is 41.17.
TEST(CorpoEmissao, ImpostoPeloCST) {
    struct Caso {
        const char* cst;
        const char* esperado;
    } casos[] = {
        {"40", R"({"cst":"40"})"},
        {"20", R"({"cst":"20","percentual_reducao_base_de_calculo":41.17,"base_de_calculo":58.83,)"
               R"("aliquota":12,"valor":7.06})"},
        {"00", R"({"cst":"00","base_de_calculo":58.83,"aliquota":12,"valor":7.06})"},
    };
    for (const auto& c : casos) {
        TKaBPE b;
        b.Impostos.CST = c.cst;
        b.Impostos.ICMS.PercentualReducaoBaseCalculo = 41.17;
        b.Impostos.ICMS.ValorBaseDeCalculo = 58.83;
        b.Impostos.ICMS.Aliquota = 12;
        b.Impostos.ICMS.Valor = 7.06;
        const std::string corpo = b.GerarJSONEmissao();
        // The closing braces are part of the search, so an extra field after the expected ones,
        // inside tipo or icms, would make it fail.
        EXPECT_NE(corpo.find(std::string(R"("impostos":{"icms":{"tipo":)") + c.esperado + "}},"),
                  std::string::npos) << corpo;
    }
}

// Line breaks become a backslash followed by n, as two characters. Blank text counts as empty, and
// the group disappears when both texts are blank; if one has content, both keys are sent. Accents
// are dropped and characters such as / and º become spaces, so "nº 5" ends up with two spaces
// between n and 5.
TEST(CorpoEmissao, InformacoesAdicionais) {
    struct Caso {
        const char* fisco;
        const char* contribuinte;
        const char* esperado;  // "" : no group
    } casos[] = {
        {"Linha um\r\nLinha dois", "", R"("informacoes_adicionais":{"fisco":"Linha um\\nLinha dois","contribuinte":""})"},
        {"  ", "Obrigado/volte", R"("informacoes_adicionais":{"fisco":"","contribuinte":"Obrigado volte"})"},
        {"Cobrança nº 5", "", R"("informacoes_adicionais":{"fisco":"Cobranca n  5","contribuinte":""})"},
        {" ", "\r\n", ""},
    };
    for (const auto& c : casos) {
        TKaBPE b;
        b.InformacoesAdicionais.Fisco = c.fisco;
        b.InformacoesAdicionais.Contribuinte = c.contribuinte;
        const std::string corpo = b.GerarJSONEmissao();
        if (*c.esperado)
            EXPECT_NE(corpo.find(c.esperado), std::string::npos) << corpo;
        else
            EXPECT_EQ(corpo.find("informacoes_adicionais"), std::string::npos) << corpo;
        const auto inf = Informacoes(corpo);  // and it stays one JSON document
        // Picks the case with a line break. The body holds two backslashes and an n, which the
        // parser turns into one backslash and an n, so the reader of the JSON gets the mark and
        // not a real line break.
        if (inf.contains("informacoes_adicionais") && std::string(c.fisco).find('\n') != std::string::npos)
            EXPECT_EQ(Texto(inf.at("informacoes_adicionais").at("fisco")), "Linha um\\nLinha dois");
    }
}

// Starts from the full document, whose body has both comprador and agencia, so a missing group
// here is caused by the one field changed. An empty name drops the buyer even with CPF and address
// filled in. Discount type 2 is sent as "02" with a description derived from code ID, even though
// the discount itself is 0.
TEST(CorpoEmissao, GruposQueDependemDeCondicao) {
    TKaBPE b;
    PreencherDocumentoBPe(b);
    b.Comprador.Nome.clear();
    b.Agencia.UtilizarDados = false;
    b.Substituicao.eSubstituicao = true;
    b.Substituicao.ChaveBilheteSubstituicao = "3519";
    b.Substituicao.TipoSubstituicao = 1;
    b.Valor.TipoDesconto = 2;
    b.Valor.CodigoDesconto = "ID";
    const std::string corpo = b.GerarJSONEmissao();
    EXPECT_EQ(corpo.find("\"comprador\""), std::string::npos);
    EXPECT_EQ(corpo.find("\"agencia\""), std::string::npos);
    // The search string spans the neighbouring groups, which fixes the substitution data between
    // viagem and valor.
    EXPECT_NE(corpo.find(R"("poltrona":"7"},"informacoes_substituicao":{"chave":"3519","tipo_substituicao":1},"valor")"),
              std::string::npos);
    EXPECT_NE(corpo.find(R"("desconto":0,"tipo_desconto":"02","codigo_desconto":"ID","descricao_desconto":"Idoso","pago")"),
              std::string::npos);

    // The agency group needs both flags: with UtilizarDados back on, OK set to false still keeps
    // it out.
    b.Agencia.UtilizarDados = true;
    b.Agencia.OK = false;
    EXPECT_EQ(b.GerarJSONEmissao().find("\"agencia\""), std::string::npos);
}

// The check parses the body and compares the values read back, so it asks for correct escaping
// without fixing the form of the escapes. Copied as it stands, the access key 35"} would end its
// string and close the object early.
TEST(CorpoEmissao, TextosComAspasEBarrasContinuamUmDocumentoJSON) {
    TKaBPE b;
    PreencherDocumentoBPe(b);
    b.Comprador.Nome = "Joana \"Jo\" D'Arc";
    b.Comprador.Endereco.Email = "jo\\arc@example.com\t";
    b.Identificacao.ChaveAcesso = "35\"}";
    const auto inf = Informacoes(b.GerarJSONEmissao());
    EXPECT_EQ(Texto(inf.at("comprador").at("nome_ou_razao_social")), "Joana \"Jo\" D'Arc");
    EXPECT_EQ(Texto(inf.at("comprador").at("endereco").at("email")), "jo\\arc@example.com\t");
    EXPECT_EQ(Texto(inf.at("identificacao").at("chave_acesso")), "35\"}");
}

// Numbers kept as digits go out as JSON numbers: a leading zero (a contingency series
// "001") is dropped, since JSON has no such number; anything but digits is refused.
TEST(CorpoEmissao, NumerosEscritosSemAspasSoComDigitos) {
    // With serie 1A or empty, the municipality is empty too and the error still names serie. The
    // value 3550308,"x":1 would add a member to the object if written without quotes unchecked.
    // Zeros are dropped without emptying the number: 001 gives 1 and 000 gives 0.
    struct Caso {
        const char* serie;
        const char* municipio;
        const char* chave;  // "" : accepted, as the two numbers below
        // Rows that expect a refusal leave these out, and aggregate initialisation sets them to 0;
        // they are read just for accepted rows.
        int64_t serieEnviada, municipioEnviado;
    } casos[] = {{"1A", "", "serie"}, {"", "", "serie"}, {"1", "35503O8", "codigo_municipio"},
                 {"1", "3550308,\"x\":1", "codigo_municipio"}, {"001", "3550308", "", 1, 3550308},
                 {"000", "03550308", "", 0, 3550308}, {"890", "1200401", "", 890, 1200401}};
    for (const auto& c : casos) {
        TKaBPE b;
        // The series goes into the body in contingency; a normal issue sends the access key in its
        // place and wouldn't reach this check.
        b.Identificacao.TipoEmissao = 2;
        b.Identificacao.Serie = c.serie;
        // Without a buyer name the whole comprador group is omitted, and the municipality code
        // would not be written at all.
        b.Comprador.Nome = "Ana";
        b.Comprador.Endereco.CodigoMunicipio = c.municipio;
        if (!*c.chave) {
            json::value corpo;
            // ASSERT ends the test on failure, because the lookups below need a parsed document.
            ASSERT_NO_THROW(corpo = json::parse(b.GerarJSONEmissao())) << c.serie << " " << c.municipio;
            // Comparing with an integer JSON value also fixes the type: a series sent as "1" in
            // quotes would not be equal.
            EXPECT_EQ(corpo.at_pointer("/informacoes/identificacao/serie"), json::value(c.serieEnviada)) << c.serie;
            EXPECT_EQ(corpo.at_pointer("/informacoes/comprador/endereco/codigo_municipio"),
                      json::value(c.municipioEnviado))
                << c.municipio;
            continue;
        }
        try {
            b.GerarJSONEmissao();
            // Reached just when no exception came. An exception of another type passes the catch
            // below and is reported by GoogleTest as a failure.
            ADD_FAILURE() << c.serie << " " << c.municipio;
        } catch (const platform::Exception& e) {
            // The message ends with the JSON key of the refused field, not the name of the C++
            // member, so renaming a key changes this text too.
            EXPECT_EQ(e.Message(), std::string("Valor inválido no documento BP-e: ") + c.chave);
        }
    }
}
