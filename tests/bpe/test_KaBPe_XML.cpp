// The mirror XML: the demonstration document byte for byte, the field writer's forms and
// cleaning as tables, and the number formatter against the platform's own formatting.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "support/DocumentoBPe.h"
#include "bpe/KaBPe.Gerador.h"
#include "bpe/KaBPe.h"
#include "platform/core/Convert.h"
#include "platform/core/DateTime.h"
#include "platform/core/Text.h"

using platform::EncodeDateTime;
using platform::Variant;

namespace {

// Runs one wCampo on a fresh generator with the tag fixed to "tag", so the returned text is just
// what that single call wrote. The table in FormasDoCampo depends on this: no row sees text left
// by another.
std::string Campo(TBPeTipoCampo tipo, int ocorrencias, const Variant& valor,
                  TKaBPeGeradorOpcoes opcoes = {}) {
    TKaBPeGerador g;
    g.Opcoes = opcoes;
    g.wCampo(tipo, "", "tag", 0, 0, ocorrencias, valor);
    return g.ArquivoFormatoXML;
}

// Returns the slice from the first `de` through the end of the next `ate`, both included. A
// missing delimiter gives a marker text instead of an exception from substr, so the failed
// comparison shows which end was not found.
std::string Entre(const std::string& texto, const std::string& de, const std::string& ate) {
    const size_t i = texto.find(de);
    if (i == std::string::npos) return "<ausente>";
    const size_t f = texto.find(ate, i);
    return f == std::string::npos ? "<sem fim>" : texto.substr(i, f + ate.size() - i);
}

}  // namespace

TEST(EspelhoXML, DocumentoDeDemonstracaoByteAByte) {
    TKaBPE b;
    // Just the two times and the key are set here, before MontarJSON. The expected text holds all
    // three unchanged, so MontarJSON(true) must keep values that are already in place.
    b.Identificacao.DataHoraEmissao = EncodeDateTime(2019, 5, 1, 14, 30, 0);
    b.Passagem.DataHoraEmbarque = EncodeDateTime(2019, 5, 1, 15, 0, 0);
    // The key agrees with the expected fields: 50 is codigo_uf, 1905 the year and month of issue,
    // 11222333000181 the CNPJ, 63 the mod, 001 the serie and 000000022 the numero. GerarXML puts
    // it in the Id attribute behind the prefix BPe.
    b.Resposta.ChaveAcesso = "50190511222333000181630010000000221000000229";
    b.MontarJSON(true);
    b.GerarXML();
    // One comparison of the whole string fixes the order of the elements and the absence of white
    // space between them. It also fixes the form of an unset date, data_hora, which is written as
    // an empty short tag rather than left out. The components add up: 98.80 + 1.20 = 100.00.
    EXPECT_EQ(b.XMLOriginal,
              R"(<?xml version="1.0" encoding="UTF-8"?><BPe xmlns="http://www.portalfiscal.inf.br/bpe">)"
              R"(<infBPe Id="BPe50190511222333000181630010000000221000000229" versao="1.0"><identificacao>)"
              R"(<codigo_uf>50</codigo_uf><serie>1</serie><numero>22</numero><tipo_bpe>0</tipo_bpe>)"
              R"(<tipo_ambiente>2</tipo_ambiente><mod>63</mod><data_hora_emissao>2019-05-01T14:30:00</data_hora_emissao>)"
              R"(<tipo_emissao>1</tipo_emissao><presenca_comprador>1</presenca_comprador>)"
              R"(<uf_inicio_viagem>MS</uf_inicio_viagem><codigo_inicio_viagem>5002704</codigo_inicio_viagem>)"
              R"(<uf_fim_viagem>RO</uf_fim_viagem><codigo_fim_viagem>1100122</codigo_fim_viagem></identificacao>)"
              R"(<emitente><cnae>0</cnae><cnpj>11222333000181</cnpj><inscricao_estadual>283000001</inscricao_estadual>)"
              R"(<nome_ou_razao_social>Empresa Exemplo de Transportes Ltda</nome_ou_razao_social>)"
              R"(<inscricao_municipal>1000001</inscricao_municipal><codigo_regime_tributario>0</codigo_regime_tributario>)"
              R"(<endereco><codigo_municipio>5002704</codigo_municipio><nome_municipio>Campo Grande</nome_municipio>)"
              R"(<uf>MS</uf><bairro>Centro</bairro><logradouro>Rua das Amostras</logradouro><numero>100</numero>)"
              R"(<CEP>79002000</CEP></endereco></emitente><passagem><codigo_origem>0771</codigo_origem>)"
              R"(<descricao_origem>Campo grande</descricao_origem><codigo_destino>0962</codigo_destino>)"
              R"(<descricao_destino>Ji-Parana</descricao_destino><data_hora_embarque>2019-05-01T15:00:00</data_hora_embarque>)"
              R"(<passageiro><tipo_documento>1</tipo_documento><numero_documento>999999</numero_documento></passageiro>)"
              R"(</passagem><viagem><codigo_percurso>01998</codigo_percurso>)"
              R"(<descricao_percurso>Campo grande x Ji-Parana</descricao_percurso><tipo>00</tipo><data_hora/>)"
              R"(<tipo_servico>1</tipo_servico><acomodacao>1</acomodacao></viagem><valor><total>100.00</total>)"
              R"(<pago>100.00</pago><componentes><tipo>01</tipo><descricao>TARIFA</descricao><valor>98.80</valor>)"
              R"(</componentes><componentes><tipo>02</tipo><descricao>TAXA EMBARQUE</descricao><valor>1.20</valor>)"
              R"(</componentes></valor><impostos><icms><tipo><cst>00</cst><base_de_calculo>100.00</base_de_calculo>)"
              R"(<aliquota>17.00</aliquota><valor>17.00</valor></tipo></icms></impostos></infBPe></BPe>)");
}

TEST(EspelhoXML, DocumentoPreenchidoGruposOpcionaisEPagamentos) {
    TKaBPE b;
    PreencherDocumentoBPe(b);
    // The connection time is added on top of the filled document so that dhConexao appears in the
    // viagem group checked below.
    b.Viagem.DataHoraConexao = EncodeDateTime(2019, 5, 2, 1, 30, 0);
    b.GerarXML();
    // This is a reference, not a copy: after the second GerarXML below it shows the new document,
    // so checks on the first one must stay above that call.
    const std::string& x = b.XMLOriginal;
    EXPECT_EQ(Entre(x, "<comp>", "</comp>"),
              "<comp><xNome>Maria da Silva</xNome><CPF>12345678909</CPF><enderComp><xLgr>Rua Um</xLgr>"
              "<nro>10</nro><cMun>3550308</cMun><UF>SP</UF><Email>maria@example.com</Email></enderComp></comp>");
    EXPECT_EQ(Entre(x, "<Agencia>", "</Agencia>"),
              "<Agencia><xNome>Agencia Central</xNome><CNPJ>99888777000166</CNPJ><enderAgencia>"
              "<xLgr>Rua da Estacao</xLgr><nro>5</nro><cMun>3550308</cMun><xMun>Sao Paulo</xMun><UF>SP</UF>"
              "</enderAgencia></Agencia>");
    EXPECT_EQ(Entre(x, "<passageiro>", "</passageiro>"),
              "<passageiro><nome>Maria da Silva</nome><tipo_documento>1</tipo_documento>"
              "<numero_documento>12.345.678-9</numero_documento><CPF>12345678909</CPF><dNasc>1980-02-29</dNasc>"
              "</passageiro>");
    // The search text spans three neighbouring elements and the closing tag, so it checks their
    // order and that poltrona is the last element of viagem.
    EXPECT_NE(x.find("<dhConexao>2019-05-02T01:30:00</dhConexao><prefixo>12-0345-00</prefixo>"
                     "<poltrona>07</poltrona></viagem>"),
              std::string::npos);
    // The slice runs from the first payment to the end of infBPe, so it covers the three payments
    // in order and shows that nothing follows them. Forms 03 and 04 carry a card group, form 01
    // does not.
    EXPECT_EQ(Entre(x, "<pagamento>", "</infBPe>"),
              "<pagamento><forma>01</forma><valor>20.00</valor></pagamento><pagamento><forma>03</forma>"
              "<valor>100.00</valor><card><tpIntegra>2</tpIntegra><CNPJ>01027058000191</CNPJ><tBand>2</tBand>"
              "<cAut>A-123456</cAut></card></pagamento><pagamento><forma>04</forma><valor>40.00</valor><card>"
              "<tpIntegra>2</tpIntegra><CNPJ>01027058000191</CNPJ><tBand>1</tBand><cAut>778899</cAut></card>"
              "</pagamento></infBPe>");
    EXPECT_EQ(x.find("<infBPeSub>"), std::string::npos);

    // An agency not OK is left out whatever UtilizarDados says; a substitution goes in.
    b.Agencia.OK = false;
    // eSubstituicao is the switch for the infBPeSub group. The group was absent from the first
    // document and appears once this is set.
    b.Substituicao.eSubstituicao = true;
    b.Substituicao.ChaveBilheteSubstituicao = "3519";
    b.GerarXML();
    EXPECT_EQ(b.XMLOriginal.find("<Agencia>"), std::string::npos);
    // With the agency gone, the substitution group stands directly between comp and passagem.
    // tpSub was not set here and comes out as 0.
    EXPECT_NE(b.XMLOriginal.find("</comp><infBPeSub><chBPe>3519</chBPe><tpSub>0</tpSub></infBPeSub><passagem>"),
              std::string::npos);
}

TEST(EspelhoXML, CartaoVazioNasFormasDeCartao) {
    TKaBPE b;
    // The payment form alone decides on the card group: no card data is given, yet form 03 gets an
    // empty card in the long form and form 01 gets none. The unset amount is still written, as
    // 0.00.
    b.Pagamento.Add().Forma = "03";
    b.Pagamento.Add().Forma = "01";
    b.GerarXML();
    EXPECT_NE(b.XMLOriginal.find("<pagamento><forma>03</forma><valor>0.00</valor><card></card></pagamento>"
                                 "<pagamento><forma>01</forma><valor>0.00</valor></pagamento>"),
              std::string::npos);
}

TEST(EspelhoXML, TiposDeICMSNaoDesenvolvidosAvisamPorOnErro) {
    struct Caso {
        TTipoICMS_BPe tipo;
        const char* mensagem;  // "" : no event
    } casos[] = {{tpICMS, ""},
                 {tpICMS00, ""},
                 {tpICMS20, "Tipo ICMS20 não desenvolvida!"},
                 {tpICMS45, "Tipo ICMS45 não desenvolvida!"},
                 {tpICMS90, "Tipo ICMS90 não desenvolvida!"},
                 {tpICMSOutraUF, "Tipo ICMSOutraUF não desenvolvida!"},
                 {tpICMSUFFim, "Tipo ICMSUFFim não desenvolvida!"}};
    for (const auto& c : casos) {
        TKaBPE b;
        std::vector<std::pair<int, std::string>> erros;
        // The handler stores into erros by reference, so the same list collects the events of both
        // GerarXML calls of a case and has to be emptied between them.
        b.OnErro = [&](int codigo, const std::string& texto) { erros.emplace_back(codigo, texto); };
        b.Impostos.Tipo = c.tipo;
        b.GerarXML();
        if (*c.mensagem) {
            // ASSERT rather than EXPECT, because the next line reads erros[0], which does not
            // exist when no event came.
            ASSERT_EQ(erros.size(), 1u) << c.mensagem;
            EXPECT_EQ(erros[0], std::make_pair(100, std::string(c.mensagem)));
            // An unsupported tax type does not stop the generation: the icms group is written
            // empty and the event is the one sign of it.
            EXPECT_NE(b.XMLOriginal.find("<icms></icms>"), std::string::npos);
        } else {
            EXPECT_TRUE(erros.empty());
        }
        // A document in contingency raises no error event.
        erros.clear();
        // The tax type stays as it was, so TipoEmissao is the one difference from the run above,
        // which raised the event for the unsupported types.
        b.Identificacao.TipoEmissao = 2;
        b.GerarXML();
        EXPECT_TRUE(erros.empty());
    }
}

TEST(EspelhoXML, FormasDoCampo) {
    TKaBPeGeradorOpcoes longa;
    // Picks the long form for an empty value, <tag></tag>, in place of the default <tag/>.
    longa.TagVaziaNoFormatoResumido = false;
    TKaBPeGeradorOpcoes identada;
    identada.IdentarXML = true;
    // One level of indentation puts three spaces before the tag, and with IdentarXML each field
    // also ends in CR LF.
    identada.NivelIdentacao = 1;
    TKaBPeGeradorOpcoes inteiros;
    inteiros.SuprimirDecimais = true;
    // Month, day, hour, minute and second all have one digit, so the expected texts show the zero
    // padding of each date and time form.
    const platform::TDateTime data = EncodeDateTime(2019, 5, 1, 9, 5, 7);
    // With ocorrencias 0 an empty or zero value leaves the tag out; with 1 it is written. Zero is
    // judged before rounding: -0.004 is not zero, so it gives 0.00, without a minus sign. Text
    // that is no number differs by type: "abc" as tcDe2 gives 0.00, "12A" as tcInt gives nothing.
    // A time of midnight counts as empty for tcHor.
    struct Caso {
        TBPeTipoCampo tipo;
        int ocorrencias;
        Variant valor;
        TKaBPeGeradorOpcoes opcoes;
        const char* esperado;
    } casos[] = {
        {tcDe2, 0, 12.5, {}, "<tag>12.50</tag>"},
        {tcDe2, 0, 0.0, {}, ""},
        {tcDe2, 1, 0.0, {}, "<tag>0.00</tag>"},
        {tcDe2, 0, 1234.565, {}, "<tag>1234.57</tag>"},
        {tcDe2, 0, -0.004, {}, "<tag>0.00</tag>"},
        {tcDe3, 0, 2.0005, {}, "<tag>2.001</tag>"},
        {tcDe2, 0, 12.0, inteiros, "<tag>12</tag>"},
        {tcDe2, 0, "abc", {}, "<tag>0.00</tag>"},
        {tcInt, 0, 0, {}, ""},
        {tcInt, 1, 0, {}, "<tag>0</tag>"},
        {tcInt, 0, "12A", {}, ""},
        {tcInt, 0, 42, {}, "<tag>42</tag>"},
        {tcStr, 1, "", {}, "<tag/>"},
        {tcStr, 1, "", longa, "<tag></tag>"},
        {tcStr, 1, "", identada, "   <tag/>\r\n"},
        {tcStr, 0, "x", identada, "   <tag>x</tag>\r\n"},
        {tcStr, 0, "", {}, ""},
        {tcStr, 0, "  a  ", {}, "<tag>a</tag>"},
        {tcDatHor, 1, platform::TDateTime(), {}, "<tag/>"},
        {tcDatHor, 0, data, {}, "<tag>2019-05-01T09:05:07</tag>"},
        {tcDat, 0, data, {}, "<tag>2019-05-01</tag>"},
        {tcDatCFe, 0, data, {}, "<tag>20190501</tag>"},
        {tcDatVcto, 0, data, {}, "<tag>01/05/2019</tag>"},
        {tcHor, 0, data, {}, "<tag>09:05:07</tag>"},
        {tcHorCFe, 0, data, {}, "<tag>090507</tag>"},
        {tcHor, 0, platform::EncodeDateTime(2019, 5, 1, 0, 0, 0), {}, ""},
        {tcBoolStr, 0, true, {}, "<tag>true</tag>"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(Campo(c.tipo, c.ocorrencias, c.valor, c.opcoes), c.esperado) << c.esperado;

    // With SomenteValidar the call runs but adds no text, even for a filled value.
    TKaBPeGerador g;
    g.Opcoes.SomenteValidar = true;
    g.wCampoO(tcStr, "tag", "x");
    EXPECT_EQ(g.ArquivoFormatoXML, "");

    // Both calls go to one generator, so their texts join in call order. The attribute is written
    // in the short empty form as well as in the filled one.
    TKaBPeGerador comAtributo;
    comAtributo.wCampo(tcStr, "", "tag", 0, 0, 1, "", "", true, "a=\"1\"");
    comAtributo.wCampo(tcStr, "", "tag", 0, 0, 1, "v", "", true, "a=\"1\"");
    EXPECT_EQ(comAtributo.ArquivoFormatoXML, "<tag a=\"1\"/><tag a=\"1\">v</tag>");
}

TEST(EspelhoXML, LimpezaDoTexto) {
    // CR LF becomes one semicolon, not two, and a lone CR or LF also becomes one; a text that is
    // just a line break ends up empty. The signs º, ª, € and the letter Å are dropped, while a
    // character outside CP1252 such as the arrow becomes a question mark.
    struct Caso {
        const char* entrada;
        const char* esperado;
    } casos[] = {
        {"José & Cia", "Jose &amp; Cia"},
        {"Ação", "Acao"},
        {"Rua 1º", "Rua 1"},
        {"linha 1\r\nlinha 2", "linha 1;linha 2"},
        {"a\nb\rc", "a;b;c"},
        {"a    b", "a b"},
        {"<b>\"x\"'y'", "&lt;b&gt;&quot;x&quot;&#39;y&#39;"},
        {"ÀÉÎÕÜ çñ Åª€", "AEIOU cn"},
        {"\r\n", ""},
        {"→", "?"},
    };
    for (const auto& c : casos) EXPECT_EQ(LimparTextoXML(true, c.entrada, true), c.esperado) << c.entrada;
    // Without folding the accents stay, as CP1252 bytes.
    EXPECT_EQ(LimparTextoXML(true, "Ação", false), platform::Utf8ToCp1252("Ação"));
    // With the first argument false the text passes through untouched: the double blank, which
    // cleaning would reduce to one, stays.
    EXPECT_EQ(LimparTextoXML(false, "a  b", true), "a  b");
}

TEST(EspelhoXML, EntidadesEDeclaracao) {
    // The ampersand has to be replaced before the other characters; otherwise the one in &lt;
    // would itself be escaped and give &amp;lt;.
    EXPECT_EQ(TrocarEntidadesXML("a&b<c>\"'", false), "a&amp;b&lt;c&gt;&quot;&#39;");
    // Decoding takes &amp; first, so "&amp;lt;" turns into "&lt;" and then into "<". Named
    // accented letters come back as single CP1252 bytes: E7 for ç and C3 for Ã.
    EXPECT_EQ(TrocarEntidadesXML("&amp;lt;&ccedil;&Atilde;&apos;", true),
              std::string("<") + "\xE7\xC3'");
    // A text that already has its declaration comes back unchanged. The next case has none and
    // holds the CP1252 byte E7, so it gains the declaration and its ç is converted to UTF-8.
    EXPECT_EQ(GarantirXMLUTF8(R"(<?xml version="1.0" encoding="UTF-8"?><a/>)"),
              R"(<?xml version="1.0" encoding="UTF-8"?><a/>)");
    EXPECT_EQ(GarantirXMLUTF8("<a>\xE7</a>"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>ç</a>");
}

TEST(EspelhoXML, SaveToFileTerminaComCRLF) {
    TKaBPE b;
    PreencherDocumentoBPe(b);
    b.Passagem.Passageiro.Nome = "João";  // folded: the file is plain single-byte text
    // The process id in the name keeps test processes running side by side from overwriting each
    // other's file.
    const std::string arquivo =
        (std::filesystem::temp_directory_path() / ("bpe_espelho_" + std::to_string(::getpid()) + ".xml")).string();
    // GerarXML is not called in this test; the changed name reaches the file because SaveToFile
    // builds the XML itself.
    b.SaveToFile(arquivo, true);
    // Binary mode keeps CR LF as two bytes on any platform, which the comparison below needs.
    std::ifstream f(arquivo, std::ios::binary);
    std::stringstream conteudo;
    conteudo << f.rdbuf();
    std::filesystem::remove(arquivo);
    EXPECT_EQ(conteudo.str(), b.XMLOriginal + "\r\n");
    EXPECT_NE(conteudo.str().find("<nome>Joao</nome>"), std::string::npos);
    EXPECT_TRUE(b.XMLAssinado.empty());
}

TEST(DecimalParaTexto, FormasFixaEGeral) {
    // An empty mask is the general form with up to 15 significant digits, so 0.1 + 0.2 gives 0.3,
    // and 0.00001 switches to an exponent. Fixed masks round halves away from zero on the decimal
    // value: 2.675 gives 2.68 although the stored double lies slightly below it. The comma in
    // "#,##0.00" adds no thousands separator.
    struct Caso {
        const char* mascara;
        double valor;
        const char* esperado;
    } casos[] = {
        {"", 100, "100"},        {"", 98.8, "98.8"},          {"", 0.1 + 0.2, "0.3"},
        {"", -1.5, "-1.5"},      {"", 0, "0"},                {"", 1e20, "1E20"},
        {"", 0.0001, "0.0001"},  {"", 0.00001, "1E-5"},       {"", 123456789012345678.0, "1.23456789012346E17"},
        {"0.00", 1234.5, "1234.50"}, {"0.00", 2.675, "2.68"}, {"0.00", -2.675, "-2.68"},
        {"0.00", 0.005, "0.01"}, {"0.00", 999.995, "1000.00"}, {"0", 2.5, "3"},
        {"#,##0.00", 1234567.5, "1234567.50"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(DecimalParaTexto('.', c.mascara, c.valor), c.esperado) << c.mascara << " " << c.valor;
    EXPECT_EQ(DecimalParaTexto(',', "0.00", 1234.5), "1234,50");
}

// The fast path must give what the platform's own formatting gives, separators swapped.
TEST(DecimalParaTexto, IgualAFormatacaoDaPlataforma) {
    // A fixed seed repeats the same values on each run, so a mismatch can be reproduced.
    std::mt19937_64 gerador(48);
    std::uniform_real_distribution<double> centavos(-1e7, 1e7);
    std::uniform_int_distribution<int> expoente(-8, 14);
    for (int i = 0; i < 20000; ++i) {
        // Odd rounds give amounts in whole cents up to 100000.00 either way. Even rounds scale by
        // a power of ten from -15 to 7, which spreads the values from tiny fractions up to about
        // 1e14.
        double v = i % 2 ? std::round(centavos(gerador)) / 100 : centavos(gerador) * std::pow(10.0, expoente(gerador) - 7);
        for (const char* mascara : {"", "0.00", "0.000", "0.0000", "0.000000", "0.0000000000"}) {
            std::string plataforma = mascara[0] ? platform::FormatFloat(mascara, v) : platform::FloatToStr(v);
            std::string esperado;
            // The platform's text has the comma as decimal separator, so "1234,50" becomes
            // "1234.50" here; any point in it is dropped first.
            for (char ch : plataforma) {
                if (ch == '.') continue;
                esperado += ch == ',' ? '.' : ch;
            }
            // ASSERT stops at the first difference; otherwise one wrong rule could print up to
            // 120000 failures.
            ASSERT_EQ(DecimalParaTexto('.', mascara, v), esperado) << mascara << " " << v;
        }
    }
}

TEST(DecimalParaTexto, CurrencyPeloVizinhoParNoEmpate) {
    struct Caso {
        // Raw counts ten-thousandths, so 98.8 is 988000. A tie goes to the even neighbour: 1.23445
        // is 12344.5 and gives 12344, 1.23455 is 12345.5 and gives 12346. This differs from the
        // masks of DecimalParaTexto, where a half goes away from zero.
        double valor;
        int64_t bruto;
    } casos[] = {{98.8, 988000}, {1.23445, 12344}, {1.23455, 12346}, {-1.23455, -12346},
                 {0.00005, 0}, {0.00015, 2}, {63.1, 631000}, {123.456789, 1234568}};
    for (const auto& c : casos) EXPECT_EQ(DoubleParaCurrency(c.valor).Raw(), c.bruto) << c.valor;
}
