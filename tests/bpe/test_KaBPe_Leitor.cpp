// Reading a mirror back: the round trip of a written mirror, the reader's search rules on
// small hand-written documents, the reset between documents and the refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "support/DocumentoBPe.h"
#include "bpe/KaBPe.Leitor.h"
#include "bpe/KaBPe.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"

using platform::EncodeDate;
using platform::EncodeDateTime;

namespace {

std::string Espelho(const std::string& corpo, const std::string& infBPe = R"(Id="BPe351" versao="1.0")") {
    return R"(<?xml version="1.0" encoding="UTF-8"?><BPe><infBPe )" + infBPe + ">" + corpo + "</infBPe></BPe>";
}

std::string MensagemDe(const std::function<void()>& f) {
    try {
        f();
    } catch (const platform::Exception& e) {
        return e.Message();
    }
    return "<sem exceção>";
}

}  // namespace

TEST(LeituraEspelho, EspelhoGravadoVoltaAoModelo) {
    TKaBPE origem;
    PreencherDocumentoBPe(origem);
    origem.Valor.Desconto = 12.5;
    origem.Viagem.Plataforma = "4B";
    origem.Resposta.ChaveAcesso = "35190511222333000181630010000012341000012345";
    origem.GerarXML();

    TKaBPE b;
    b.Agencia.OK = true;
    b.Resposta.Motivo = "anterior";
    ASSERT_TRUE(b.LerXmlTexto(origem.XMLOriginal));

    EXPECT_EQ(b.IdBPe, "BPe35190511222333000181630010000012341000012345");
    EXPECT_EQ(b.Versao, "1.0");
    const auto& id = b.Identificacao;
    EXPECT_EQ(id.CodigoUF, 35);
    EXPECT_EQ(id.Serie, "1");
    EXPECT_EQ(id.Numero, 1234);
    EXPECT_EQ(id.TipoAmbiente, 2);
    EXPECT_EQ(id.TipoEmissao, 1);
    EXPECT_EQ(id.PresencaComprador, 2);
    EXPECT_TRUE(platform::SameDateTime(id.DataHoraEmissao, EncodeDateTime(2019, 5, 1, 14, 30, 0)));
    EXPECT_EQ(id.UFInicioViagem + id.CodigoInicioViagem + id.UFFimViagem + id.CodigoFimViagem,
              "SP3550308RJ3304557");
    EXPECT_EQ(id.Modelo, "");  // written as "mod", read as "modelo"
    EXPECT_EQ(id.CodigoVerificador, 0);
    EXPECT_EQ(id.ChaveAcesso, "");

    EXPECT_EQ(b.Emitente.CNPJ, "11222333000181");
    EXPECT_EQ(b.Emitente.RazaoSocial, "Viacao Exemplo Ltda");
    EXPECT_EQ(b.Emitente.NomeFantasia, "");
    EXPECT_EQ(b.Emitente.CNAE, 4922101);
    EXPECT_EQ(b.Emitente.CRT, 3);
    EXPECT_EQ(b.Emitente.TAR, "123456");
    EXPECT_EQ(b.Emitente.Endereco.Logradouro, "Avenida Central");
    EXPECT_EQ(b.Emitente.Endereco.Numero, 1500);
    EXPECT_EQ(b.Emitente.Endereco.NomeMunicipio, "Sao Paulo");
    EXPECT_EQ(b.Emitente.Endereco.CEP, "01001000");
    EXPECT_EQ(b.Emitente.Endereco.UF, "SP");

    EXPECT_EQ(b.Comprador.Nome, "");  // buyer and agency are not read back
    EXPECT_EQ(b.Agencia.RazaoSocial, "");
    EXPECT_TRUE(b.Agencia.OK);

    EXPECT_EQ(b.Passagem.OrigemDescricao, "Sao Paulo");
    EXPECT_EQ(b.Passagem.DestinoCodigo, "0002");
    EXPECT_TRUE(platform::SameDateTime(b.Passagem.DataHoraEmbarque, EncodeDateTime(2019, 5, 1, 22, 0, 0)));
    EXPECT_EQ(b.Passagem.Passageiro.Nome, "Maria da Silva");
    EXPECT_EQ(b.Passagem.Passageiro.CPF, "12345678909");
    EXPECT_EQ(b.Passagem.Passageiro.TipoDocumento, 1);
    EXPECT_EQ(b.Passagem.Passageiro.NumeroDocumento, "12.345.678-9");
    EXPECT_TRUE(platform::SameDateTime(b.Passagem.Passageiro.DataNascimento, EncodeDate(1980, 2, 29)));

    EXPECT_EQ(b.Viagem.CodigoLinha, "1001");
    EXPECT_EQ(b.Viagem.TipoViagem, "00");
    EXPECT_EQ(b.Viagem.Acomodacao, 2);
    EXPECT_EQ(b.Viagem.TipoTrecho, 1);
    EXPECT_EQ(b.Viagem.PrefixoLinha, "12-0345-00");
    EXPECT_EQ(b.Viagem.Poltrona, "7");
    EXPECT_EQ(b.Viagem.Plataforma, "4B");
    EXPECT_TRUE(platform::SameDateTime(b.Viagem.DataHoraViagem, EncodeDateTime(2019, 5, 1, 22, 0, 0)));

    EXPECT_DOUBLE_EQ(b.Valor.Total, 155.5);
    EXPECT_DOUBLE_EQ(b.Valor.Desconto, 12.5);
    EXPECT_DOUBLE_EQ(b.Valor.Pago, 160);
    EXPECT_DOUBLE_EQ(b.Valor.Troco, 4.5);
    EXPECT_EQ(b.Valor.TipoDesconto, 1250);  // the digits of "12.50"
    ASSERT_EQ(b.Valor.Componentes.Count(), 3u);
    EXPECT_EQ(b.Valor.Componentes[2].Descricao, "Pedagio");
    EXPECT_DOUBLE_EQ(b.Valor.Componentes[0].Valor, 140.25);

    EXPECT_EQ(b.Impostos.CST, "00");
    EXPECT_DOUBLE_EQ(b.Impostos.ICMS.Valor, 18.66);
    EXPECT_DOUBLE_EQ(b.Impostos.ICMS.ValorBaseDeCalculo, 155.5);

    ASSERT_EQ(b.Pagamento.Count(), 3u);
    EXPECT_EQ(b.Pagamento[1].Forma, "03");
    EXPECT_DOUBLE_EQ(b.Pagamento[1].Valor, 100);
    EXPECT_DOUBLE_EQ(b.Pagamento[1].Cartao.Valor, 100);
    EXPECT_EQ(b.Pagamento[1].Cartao.TipoIntegracao, 2);
    EXPECT_EQ(b.Pagamento[1].Cartao.Bandeira, 99);  // card data is not read back
    EXPECT_EQ(b.Pagamento[1].Cartao.Autorizacao, "");
    EXPECT_EQ(b.Resposta.Motivo, "anterior");

    // Read from a file the same way; an empty name reads the loaded text again.
    const std::string arquivo = (std::filesystem::temp_directory_path() /
                                 ("bpe_leitura_" + std::to_string(::getpid()) + ".xml")).string();
    origem.SaveToFile(arquivo);
    TKaBPE c;
    ASSERT_TRUE(c.LerXml(arquivo));
    std::filesystem::remove(arquivo);
    EXPECT_EQ(c.Viagem.Plataforma, "4B");
    c.Viagem.Plataforma.clear();
    c.Pagamento.Clear();
    ASSERT_TRUE(c.LerXml(""));
    EXPECT_EQ(c.Viagem.Plataforma, "4B");
    EXPECT_EQ(c.Pagamento.Count(), 3u);
}

TEST(LeituraEspelho, ItensRepetidosEmOrdemAteOPrimeiroQueFalta) {
    TKaBPE b;
    b.LerXmlTexto(Espelho("<valor><total>10</total><componentes><tipo>01</tipo><valor>1,5</valor></componentes>"
                          "<componentes><tipo>02</tipo><valor>2.5</valor></componentes>"
                          "<componentes><tipo>03</tipo><valor>x</valor></componentes></valor>"
                          "<pagamento><forma>01</forma><valor>10</valor></pagamento>"));
    ASSERT_EQ(b.Valor.Componentes.Count(), 3u);
    EXPECT_EQ(b.Valor.Componentes[0].Tipo + b.Valor.Componentes[1].Tipo + b.Valor.Componentes[2].Tipo, "010203");
    EXPECT_DOUBLE_EQ(b.Valor.Componentes[0].Valor, 1.5);
    EXPECT_DOUBLE_EQ(b.Valor.Componentes[1].Valor, 2.5);
    EXPECT_DOUBLE_EQ(b.Valor.Componentes[2].Valor, 0);
    EXPECT_EQ(b.Pagamento.Count(), 1u);
    // The group ends at the first inner </valor>: total before it is still read.
    EXPECT_DOUBLE_EQ(b.Valor.Total, 10);
}

TEST(LeituraEspelho, GruposRespeitamMaiusculasCamposNao) {
    TKaBPE b;
    b.LerXmlTexto(Espelho("<valor><TOTAL>12.5</TOTAL><Pago>3</Pago></valor><Viagem><tipo>00</tipo></Viagem>"));
    EXPECT_DOUBLE_EQ(b.Valor.Total, 12.5);
    EXPECT_DOUBLE_EQ(b.Valor.Pago, 3);
    EXPECT_EQ(b.Viagem.TipoViagem, "");

    TKaBPE c;
    c.LerXmlTexto(Espelho("<Valor><total>12.5</total></Valor>"));
    EXPECT_DOUBLE_EQ(c.Valor.Total, 0);
}

TEST(LeituraEspelho, DecodificacaoDeTextos) {
    struct Caso {
        const char* conteudo;
        const char* esperado;
    } casos[] = {
        {"&#x41;&#x42;", "AB"},
        {"&#x4142;", "AB"},
        {"&amp;lt;", "<"},
        {"Jo&#xE3;o", "João"},
        {"a &amp; b &quot;c&quot; &#39;d&#39; &gt;", "a & b \"c\" 'd' >"},
        {"&#x41 sem fim", "&#x41 sem fim"},
        {"&#x26;#x41;", "A"},
        {"  x  ", "x"},
    };
    for (const auto& c : casos) {
        TKaBPE b;
        b.LerXmlTexto(Espelho(std::string("<viagem><plataforma>") + c.conteudo + "</plataforma></viagem>"));
        EXPECT_EQ(b.Viagem.Plataforma, c.esperado) << c.conteudo;
    }
}

TEST(LeituraEspelho, AtributosComAspasSimplesOuDuplas) {
    struct Caso {
        const char* infBPe;
        const char* id;
        const char* versao;
    } casos[] = {
        {R"(Id="BPe351" versao="1.0")", "BPe351", "1.0"},
        {R"(Id='BPe352' versao='1.00')", "BPe352", "1.00"},
        {R"(versao="2" Id="BPe&amp;3")", "BPe&3", "2"},
    };
    for (const auto& c : casos) {
        TKaBPE b;
        b.LerXmlTexto(Espelho("", c.infBPe));
        EXPECT_EQ(b.IdBPe, c.id);
        EXPECT_EQ(b.Versao, c.versao);
    }
}

TEST(LeituraEspelho, RecusasAntesDeLerOuSemVersao) {
    for (const char* infBPe : {R"(Id="BPe1")", R"(Id="BPe1" versao="um")", R"(Id="BPe1" versao="")"}) {
        TKaBPE b;
        b.Identificacao.TipoAmbiente = 1;
        EXPECT_EQ(MensagemDe([&] { b.LerXmlTexto(Espelho("", infBPe)); }), "Não encontrei o atributo: versao");
        EXPECT_EQ(b.Identificacao.TipoAmbiente, 0);  // reset before the check
    }

    TKaBPE b;
    const std::string grande(TKaBPeLeitor::TamanhoMaximo + 1, ' ');
    const std::string arquivo = (std::filesystem::temp_directory_path() /
                                 ("bpe_grande_" + std::to_string(::getpid()) + ".xml")).string();
    std::ofstream(arquivo, std::ios::binary) << grande;
    EXPECT_EQ(MensagemDe([&] { b.LerXml(arquivo); }), "Arquivo XML acima do limite: " + arquivo);
    std::filesystem::remove(arquivo);
    EXPECT_EQ(MensagemDe([&] { b.LerXml(arquivo); }).rfind("Não foi possível abrir o arquivo", 0), 0u);

    std::string pagamentos;
    for (int i = 0; i <= TKaBPeLeitor::ItensMaximos; ++i) pagamentos += "<pagamento><forma>01</forma></pagamento>";
    EXPECT_EQ(MensagemDe([&] { b.LerXmlTexto(Espelho(pagamentos)); }),
              "Espelho BP-e com itens demais no grupo: pagamento");
    EXPECT_EQ(MensagemDe([&] { b.LerXmlTexto(Espelho("<impostos><icms><vCred>1e20</vCred></icms></impostos>")); }),
              "'1e20' não é um valor inteiro válido");
    b.LerXmlTexto(Espelho("<valor><total>nan</total><pago>inf</pago></valor>"));
    EXPECT_EQ(b.Valor.Total, 0);
    EXPECT_EQ(b.Valor.Pago, 0);

    TKaBPeLeitor l;
    l.Grupo = "<a>x</a>";
    EXPECT_EQ(MensagemDe([&] { l.rCampo(tcBoolStr, "a"); }), "Tag <a> com conteúdo inválido. x");
    EXPECT_EQ(MensagemDe([&] { l.rCampo(tcStrOrig, "a"); }), "Tag <a> com conteúdo inválido. x");
    l.Grupo = "<d>2019-02-30</d>";
    EXPECT_NE(MensagemDe([&] { l.rCampo(tcDat, "d"); }), "<sem exceção>");
}

TEST(LeituraEspelho, LeitorDeCamposELinhas) {
    TKaBPeLeitor l;
    l.CarregarTexto("<a>\r<b>1</b>\n<c>x</c><b>2</b></a>");
    EXPECT_EQ(l.Arquivo, "<a>\r\n<b>1</b>\r\n<c>x</c><b>2</b></a>\r\n");
    l.Grupo = l.Arquivo;
    EXPECT_EQ(l.rCampo(tcInt, "b").AsInteger(), 1);
    EXPECT_EQ(l.rCampo(tcInt, "b", "c").AsInteger(), 1);
    EXPECT_EQ(l.rCampo(tcStr, "c", "b").AsString(), "");  // found after the stop tag
    EXPECT_EQ(l.rExtrai(1, "b", "", 2), "<b>2</b>");
    EXPECT_EQ(l.rExtrai(1, "b", "", 3), "");
    l.Grupo = "<x><CNPJ> </CNPJ><CPF>123</CPF></x>";
    EXPECT_EQ(l.rCampoCNPJCPF(), "123");
    l.Grupo = "<t>2019-05-01T09:05:07</t><h>09:05:07</h><v>01/05/2019</v>";
    EXPECT_TRUE(platform::SameDateTime(l.rCampo(tcDatHor, "t").AsDateTime(), EncodeDateTime(2019, 5, 1, 9, 5, 7)));
    EXPECT_TRUE(platform::SameDateTime(l.rCampo(tcHor, "h").AsDateTime(), platform::EncodeTime(9, 5, 7)));
    EXPECT_TRUE(platform::SameDateTime(l.rCampo(tcDatVcto, "v").AsDateTime(), EncodeDate(2019, 5, 1)));

    struct Caso {
        const char* sub;
        const char* texto;
        int posicao;
    } casos[] = {{"a", "banana", 6}, {"x", "banana", 0}, {"an", "banana", 4}, {"", "banana", 0}};
    for (const auto& c : casos) EXPECT_EQ(PosLast(c.sub, c.texto), c.posicao) << c.sub;
}

TEST(LimparDadosClasse, ZeraOsGruposDoPedidoEMantemOResto) {
    TKaBPE b;
    PreencherDocumentoBPe(b);
    b.Id = "1";
    b.Identificacao.ViaImpressao = 2;
    b.Identificacao.URLQRCode = "https://qr";
    b.Passagem.PassagemId = 99;
    b.Passagem.Tipo = "N";
    b.PassagemSubstituida.OrigemUF = "SP";
    b.PassagemSubstituida.Passageiro.Nome = "Mantido";
    b.Viagem.Sentido = "Ida";
    b.Valor.Intermediacao = platform::Currency(5);
    b.Valor.Msg = "m";
    b.ListaTrecho.Add().Poltrona = "1";
    b.TrocarPoltrona.Poltrona = 4;
    b.Cancelado.Protocolo = "p";
    b.Resposta.ChaveAcesso = "chave";
    b.Substituicao.eSubstituicao = true;

    b.LimparDadosClasse();

    EXPECT_EQ(b.Id, "");
    EXPECT_EQ(b.Identificacao.TipoAmbiente, 0);
    EXPECT_EQ(b.Identificacao.Modelo, "");
    EXPECT_EQ(b.Identificacao.TipoEmissao, 0);
    EXPECT_EQ(b.Identificacao.ChaveAcesso, "");
    EXPECT_EQ(b.Emitente.Endereco.Numero, 0);
    EXPECT_EQ(b.Comprador.Endereco.Email, "");
    EXPECT_EQ(b.Agencia.Endereco.Logradouro, "");
    EXPECT_EQ(b.Passagem.Passageiro.DataNascimento.Value, 0);
    EXPECT_EQ(b.Viagem.Poltrona, "");
    EXPECT_EQ(b.Valor.Total, 0);
    EXPECT_EQ(b.Valor.Msg, "");
    EXPECT_TRUE(b.Valor.Componentes.Empty());
    EXPECT_TRUE(b.Pagamento.Empty());
    EXPECT_TRUE(b.ListaTrecho.Empty());
    EXPECT_EQ(b.PassagemSubstituida.OrigemUF, "");
    EXPECT_EQ(b.TrocarPoltrona.Poltrona, 0);
    EXPECT_EQ(b.Cancelado.Protocolo, "");

    EXPECT_EQ(b.Identificacao.ViaImpressao, 2);
    EXPECT_EQ(b.Identificacao.URLQRCode, "https://qr");
    EXPECT_EQ(b.Passagem.PassagemId, 99);
    EXPECT_EQ(b.Passagem.Tipo, "N");
    EXPECT_EQ(b.Passagem.OrigemUF, "SP");
    EXPECT_EQ(b.PassagemSubstituida.Passageiro.Nome, "Mantido");
    EXPECT_EQ(b.Viagem.Sentido, "Ida");
    EXPECT_EQ(b.Valor.Intermediacao, platform::Currency(5));
    EXPECT_TRUE(b.Agencia.OK);
    EXPECT_TRUE(b.Agencia.UtilizarDados);
    EXPECT_EQ(b.Impostos.CST, "00");
    EXPECT_EQ(b.InformacoesAdicionais.Contribuinte, "Boa viagem!");
    EXPECT_EQ(b.DadosVenda.VendaItemBPe_Id, 4711);
    EXPECT_EQ(b.Resposta.ChaveAcesso, "chave");
    EXPECT_TRUE(b.Substituicao.eSubstituicao);
    EXPECT_EQ(b.TimeZone, -180);
}

// Broken input ends in a Portuguese error or a partly read model, never in a crash or a
// hang: what a fuzz target of LerXmlTexto checks at scale.
TEST(LeituraEspelho, EntradasQuebradasNaoDerrubam) {
    const std::string casos[] = {
        "",
        "<infBPe versao=\"1\">",
        "<infBPe versao=\"1\"><identificacao><data_hora_emissao>2019-13-45T99:99:99</data_hora_emissao>"
        "</identificacao>",
        "<infBPe versao=\"1\"><valor><componentes><valor>1</valor>",
        "<infBPe versao=\"1\"><viagem><plataforma>&#x&#x;&#x4;&#xZZ;&#x26;#x26;#x41;</plataforma></viagem>",
        "<infBPe versao=\"1\"></pagamento></pagamento><pagamento>",
        "<infBPe versao=\"1\"><identificacao><numero>99999999999</numero></identificacao>",
        "<infBPe versao='1><emitente></emitente:x><endereco></endereco>",
        std::string("<infBPe versao=\"1\">\0<viagem>\0</viagem>", 38),
        "\xEF\xBB\xBF<infBPe versao=\"1,5\"><passagem><passageiro><dNasc>x</dNasc></passageiro></passagem>",
    };
    for (const auto& entrada : casos) {
        TKaBPE b;
        try {
            b.LerXmlTexto(entrada);
        } catch (const platform::Exception& e) {
            EXPECT_FALSE(e.Message().empty());
        }
    }
}
