// The Bloco X file writers: the whole Redução Z file of each layout version against the
// text built from its element list, the value rules (paddings, accents, entities, empty
// elements, decimals with a point), the stock file's quantities and the saved file.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "fiscal/KaBlocoX.h"
#include "platform/core/DateTime.h"

namespace {

using platform::EncodeDate;
using platform::EncodeDateTime;

// Shared sample day for the Redução Z tests. It leaves Configuracoes alone, so the caller picks
// the layout version, before or after this call but ahead of GerarXML. It appends through Add(),
// so a second call on the same object would give two totalisers rather than refill the first.
void Preencher(TKaBlocoX& bx) {
    bx.Estabelecimento.Ie = "0009990001";
    bx.PafECF.NumeroCredenciamento = "9990000000001";
    bx.ECF.NumeroFabricacao = "DM71000001";
    auto& z = bx.ReducoesZ;
    z.DataReferencia = EncodeDate(2026, 11, 30);
    // Shortly after midnight of the day after DataReferencia, so the two dates cannot be confused
    // in the output; of the layouts compared here, only 02.05 writes this one.
    z.DataHoraEmissaoReducaoZ = EncodeDateTime(2026, 12, 1, 0, 30, 5);
    z.CRZ = 7;
    z.COO = 123;
    z.CRO = 1;
    z.VendaBrutaDiaria = 123456;
    z.GT = 98765;
    auto& t = z.TotalizadoresParciais.Add();
    t.Identificacao = "T12,00";
    t.Valor = 12.5;
    auto& p = t.Produtos.Add();
    // Exercises text cleaning inside a whole file: outer spaces go, inner runs shrink to one, the
    // accent is dropped and the ampersand becomes an entity, giving "PEDAGIO &amp; taxa".
    p.Descricao = "  PEDÁGIO   &  taxa ";
    p.Codigo.CodigoProprio = "126";
    p.Codigo.Tipo = tpcProprio;
    p.Quantidade = 1;
    p.Unidade = "UN";
    p.ValorUnitario = 12.5;
    p.ValorTotalLiquido = 12.5;
    // Codigo.Tipo stays unset for the service on purpose: the 02.04 text below expects the default
    // to come out as GTIN.
    auto& s = t.Servicos.Add();
    s.Descricao = "Passagem";
    s.Codigo.CodigoProprio = "123";
    s.Quantidade = 2;
    s.Unidade = "UN";
    s.ValorUnitario = 50;
    s.ValorDesconto = 1.25;
    // Consistent with the lines above: 2 x 50 - 1.25 = 98.75.
    s.ValorTotalLiquido = 98.75;
}

TEST(KaBlocoXReducaoZ, WholeFileOfEachLayoutVersion) {
    const std::string cabeca =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ReducaoZ Versao=\"1.0\"><Mensagem><Estabelecimento><Ie>0009990001"
        "</Ie></Estabelecimento><PafEcf><NumeroCredenciamento>9990000000001</NumeroCredenciamento></PafEcf><Ecf>"
        "<NumeroFabricacao>DM71000001</NumeroFabricacao><DadosReducaoZ><DataReferencia>2026-11-30</DataReferencia>";
    // Counters are zero-padded to fixed widths: CRZ 4, COO 9, CRO 3, VendaBrutaDiaria 14 and GT 18
    // digits. The last two are whole numbers written without a decimal point, unlike the
    // totaliser's Valor.
    const std::string contadores = "<CRZ>0007</CRZ><COO>000000123</COO><CRO>001</CRO><VendaBrutaDiaria>"
                                   "00000000123456</VendaBrutaDiaria><GT>000000000000098765</GT>"
                                   "<TotalizadoresParciais><TotalizadorParcial><Nome>T12,00</Nome><Valor>12.50</Valor>"
                                   "<ProdutosServicos>";
    const std::string fim = "</ProdutosServicos></TotalizadorParcial></TotalizadoresParciais></DadosReducaoZ></Ecf>"
                            "</Mensagem></ReducaoZ>";
    struct Caso {
        TVersaoER versao;
        std::string esperado;
    };
    // The layouts differ in more than the emission time. 02.04 has one Codigo with its CodigoTipo
    // and a unit price; 02.05 has four code elements, self-closed when empty, and replaces the
    // unit price with discount, surcharge, cancellation and net total. In both, a product's
    // quantity has three decimals and a service's two.
    const std::vector<Caso> casos = {
        {erv0204, cabeca + contadores +
                      "<Produto><Descricao>PEDAGIO &amp; taxa</Descricao><Codigo>126</Codigo><CodigoTipo>Proprio"
                      "</CodigoTipo><Quantidade>1.000</Quantidade><Unidade>UN</Unidade><ValorUnitario>12.50"
                      "</ValorUnitario></Produto><Servico><Descricao>Passagem</Descricao><Codigo>123</Codigo>"
                      "<CodigoTipo>GTIN</CodigoTipo><Quantidade>2.00</Quantidade><Unidade>UN</Unidade>"
                      "<ValorUnitario>50.00</ValorUnitario></Servico>" + fim},
        {erv0205, cabeca + "<DataHoraEmissao>2026-12-01T00:30:05</DataHoraEmissao>" + contadores +
                      "<Produto><Descricao>PEDAGIO &amp; taxa</Descricao><CodigoGTIN/><CodigoCEST/><CodigoNCMSH/>"
                      "<CodigoProprio>126</CodigoProprio><Quantidade>1.000</Quantidade><Unidade>UN</Unidade>"
                      "<ValorDesconto>0.00</ValorDesconto><ValorAcrescimo>0.00</ValorAcrescimo><ValorCancelamento>"
                      "0.00</ValorCancelamento><ValorTotalLiquido>12.50</ValorTotalLiquido></Produto><Servico>"
                      "<Descricao>Passagem</Descricao><CodigoGTIN/><CodigoCEST/><CodigoNCMSH/><CodigoProprio>123"
                      "</CodigoProprio><Quantidade>2.00</Quantidade><Unidade>UN</Unidade><ValorDesconto>1.25"
                      "</ValorDesconto><ValorAcrescimo>0.00</ValorAcrescimo><ValorCancelamento>0.00"
                      "</ValorCancelamento><ValorTotalLiquido>98.75</ValorTotalLiquido></Servico>" + fim},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.versao == erv0204 ? "02.04" : "02.05");
        TKaBlocoX bx;
        bx.Configuracoes.VersaoER = c.versao;
        Preencher(bx);
        bx.ReducoesZ.GerarXML(false);
        // Compared as a whole string, so element order and the absence of whitespace between tags
        // count too.
        EXPECT_EQ(bx.ReducoesZ.XMLOriginal(), c.esperado);
        EXPECT_EQ(bx.ReducoesZ.XMLAssinado(), "");
    }
}

TEST(KaBlocoXReducaoZ, TotalisersShapeTheFileAndValuesKeepTheirDigits) {
    TKaBlocoX bx;
    Preencher(bx);
    auto& z = bx.ReducoesZ;
    // A totaliser without products or services keeps an empty pair of tags.
    z.TotalizadoresParciais.Clear();
    // Valor is left unset and must still be written, as 0.00.
    z.TotalizadoresParciais.Add().Identificacao = "Can-T";
    z.VendaBrutaDiaria = 123456789012345678;  // more digits than the element keeps: the rightmost
    z.GerarXML(false);
    const std::string& x = z.XMLOriginal();
    // The empty list is an opening and a closing tag, not the self-closed form that empty code
    // elements take.
    EXPECT_NE(x.find("<Nome>Can-T</Nome><Valor>0.00</Valor><ProdutosServicos></ProdutosServicos>"), std::string::npos) << x;
    EXPECT_NE(x.find("<VendaBrutaDiaria>56789012345678</VendaBrutaDiaria>"), std::string::npos) << x;
    // No totaliser: no element for them at all.
    z.TotalizadoresParciais.Clear();
    z.GerarXML(false);
    // The text is fetched again because x was taken before this second generation.
    EXPECT_EQ(z.XMLOriginal().find("TotalizadoresParciais"), std::string::npos);
    // Each generation starts anew: the earlier result does not stay behind a failure.
    EXPECT_THROW(z.GerarXML(true), EKaBlocoXException);
    // No certificate was configured on bx, so asking for a signature throws; the unsigned text
    // remains available afterwards while the signed one is empty.
    EXPECT_EQ(z.XMLAssinado(), "");
    EXPECT_NE(z.XMLOriginal(), "");
}

TEST(KaBlocoXValores, TextsAndNumbersAsTheFilesWriteThem) {
    struct Caso {
        const char* entrada;
        const char* saida;
    };
    // The apostrophe is expected as the numeric entity &#39;, while the other four special
    // characters use their named ones. Letter case survives the removal of accents.
    const std::vector<Caso> textos = {
        {"PEDÁGIO", "PEDAGIO"}, {"a & b", "a &amp; b"}, {"<x> \"y\" 'z'", "&lt;x&gt; &quot;y&quot; &#39;z&#39;"},
        {"  várias    palavras  ", "varias palavras"}, {"ÇÃO ção", "CAO cao"}, {"", ""},
    };
    for (const Caso& c : textos) EXPECT_EQ(kablocox::LimparTexto(c.entrada), c.saida) << c.entrada;
    EXPECT_EQ(kablocox::Decimal(12.5, 2), "12.50");
    EXPECT_EQ(kablocox::Decimal(2.5, 3), "2.500");
    // Rounded exactly as printf rounds the binary value (ties, values just below a tie,
    // negative zero, very large values).
    for (const double v : {0.125, 0.375, 2.675, 1.005, 1.015, -0.005, -0.0, 1e21, 123456789.125, 0.0005, 99.995}) {
        // For example, 0.125 is an exact tie at two decimals and printf gives 0.12, while 2.675 is
        // stored slightly below its tie and gives 2.67. Scaling by 100 and rounding could differ
        // on such values.
        for (const int casas : {2, 3}) {
            // Ample for any finite double: at most 309 integer digits plus sign, point, three
            // decimals and the terminator.
            char esperado[400];
            std::snprintf(esperado, sizeof esperado, "%.*f", casas, v);
            EXPECT_EQ(kablocox::Decimal(v, casas), esperado) << v;
        }
    }
    EXPECT_EQ(kablocox::ZerosAEsquerda(7, 4), "0007");
    // This helper pads but never cuts, so a number wider than asked keeps its digits; the 14-digit
    // limit seen in VendaBrutaDiaria is not what it gives here.
    EXPECT_EQ(kablocox::ZerosAEsquerda(12345, 4), "12345");
}

TEST(KaBlocoXEstoque, NegativeStockIsWrittenAsItsSizeWithItsState) {
    struct Caso {
        TVersaoER versao;
        double quantidade;
        const char* trecho;
    };
    // The negative row expects -2.5 as 2.500 with the sign moved to SituacaoEstoque. The positive
    // row's fragment ends before that element, so it checks the acquisition and tax fields of
    // 02.05, written as zeros when unset. Unit prices take three decimals here, against two in the
    // Redução Z.
    const std::vector<Caso> casos = {
        {erv0204, -2.5,
         "<Produto><Descricao>Bilhete</Descricao><Codigo>B1</Codigo><CodigoTipo>EAN</CodigoTipo><Quantidade>2.500"
         "</Quantidade><Unidade>UN</Unidade><ValorUnitario>1.000</ValorUnitario><SituacaoTributaria>Tributado pelo "
         "ICMS</SituacaoTributaria><Aliquota>12.00</Aliquota><IsArredondado>true</IsArredondado><Ippt>Terceiros"
         "</Ippt><SituacaoEstoque>Negativo</SituacaoEstoque></Produto>"},
        {erv0205, 3,
         "<CodigoProprio>B1</CodigoProprio><Quantidade>3.000</Quantidade><QuantidadeTotalAquisicao>0.000"
         "</QuantidadeTotalAquisicao><Unidade>UN</Unidade><ValorUnitario>1.000</ValorUnitario><ValorTotalAquisicao>"
         "0.00</ValorTotalAquisicao><ValorTotalICMSDebitoFornecedor>0.00</ValorTotalICMSDebitoFornecedor>"
         "<ValorBaseCalculoICMSST>0.00</ValorBaseCalculoICMSST><ValorTotalICMSST>0.00</ValorTotalICMSST>"
         "<SituacaoTributaria>Tributado pelo ICMS</SituacaoTributaria>"},
    };
    for (const Caso& c : casos) {
        TKaBlocoX bx;
        bx.Configuracoes.VersaoER = c.versao;
        bx.Estoque.DataReferencia = EncodeDate(2026, 11, 30);
        auto& p = bx.Estoque.Produtos.Add();
        p.Descricao = "Bilhete";
        p.Codigo.CodigoProprio = "B1";
        // Shows up only in the 02.04 fragment, as CodigoTipo; 02.05 places the code by the field
        // that holds it, CodigoProprio.
        p.Codigo.Tipo = tpcEAN;
        p.Quantidade = c.quantidade;
        p.Unidade = "UN";
        p.ValorUnitario = 1;
        p.Aliquota = 12;
        p.SituacaoTributaria = stTributado;
        p.IndicadorArredondamento = true;
        p.Ippt = ipptTerceiros;
        bx.Estoque.GerarXML(false);
        const std::string& x = bx.Estoque.XMLOriginal();
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(x.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Estoque Versao=\"1.0\"><Mensagem>", 0), 0u) << x;
        EXPECT_NE(x.find(c.trecho), std::string::npos) << x;
        // The fragment search would not notice an extra printer block elsewhere, hence a separate
        // check for its absence.
        EXPECT_EQ(x.find("<Ecf>"), std::string::npos);
    }
}

TEST(KaBlocoXReducaoZ, SavedFileHoldsTheTextAndALineBreak) {
    TKaBlocoX bx;
    Preencher(bx);
    // The process id keeps parallel test runs from sharing one file.
    const std::string arquivo = "/tmp/velumar_blocox_" + std::to_string(getpid()) + ".xml";
    // No GerarXML call comes first: saving has to generate the text itself.
    bx.ReducoesZ.SaveToFile(arquivo, false);
    std::ifstream f(arquivo, std::ios::binary);
    std::stringstream conteudo;
    conteudo << f.rdbuf();
    // Removed before the expectation, as the content is already in memory, so a mismatch leaves no
    // file behind.
    std::remove(arquivo.c_str());
    // The line break belongs to the file alone; XMLOriginal does not carry it.
    EXPECT_EQ(conteudo.str(), bx.ReducoesZ.XMLOriginal() + "\r\n");
}

}  // namespace
