// The model's code tables, the component's starting values and the events, and the older
// transfer copy of the model travelling both ways unchanged.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "bpe/KaBPe.h"
#include "bpe/uClassBPe.h"
#include "platform/core/DateTime.h"

TEST(ModeloBPe, TabelasDeCodigos) {
    struct Caso {
        int codigo;
        const char* uf;
        const char* desconto;
        const char* pagamento;
    } casos[] = {
        {0, "", "", ""},
        {1, "", "Tarifa promocional", "Dinheiro"},
        {3, "", "Criança", "Cartão de Crédito"},
        {6, "", "Animal Doméstico", ""},
        {10, "", "Jovem", ""},
        {34, "", "", ""},
        {35, "São Paulo/SP", "", ""},
        {43, "Rio Grande do Sul/RS", "", ""},
        {53, "Distrito Federal/DF", "", ""},
        {99, "", "Outros", "Outros"},
    };
    for (const auto& c : casos) {
        TKaBPe_Resposta r;
        r.CodigoUF = c.codigo;
        EXPECT_EQ(r.UF(), c.uf) << c.codigo;
        EXPECT_EQ(DescricaoTipoDesconto(c.codigo), c.desconto) << c.codigo;
        EXPECT_EQ(DescricaoFormaPagamento(c.codigo), c.pagamento) << c.codigo;
    }
    TKaBPe_ICMS icms;
    icms.Tipo = tpICMSOutraUF;
    EXPECT_EQ(icms.TipoDescricao(), "ICMSOutraUF");
}

TEST(ModeloBPe, ValoresIniciaisDoComponente) {
    TKaBPE b;
    EXPECT_EQ(b.Identificacao.Modelo, "63");
    EXPECT_EQ(b.Identificacao.TipoAmbiente, 2);
    EXPECT_EQ(b.Identificacao.TipoEmissao, 1);
    EXPECT_EQ(b.Identificacao.PresencaComprador, 2);
    EXPECT_EQ(b.Identificacao.CodigoVerificador, 9);
    EXPECT_EQ(b.Identificacao.VersaoAplicativo, "1.00");
}

TEST(ModeloBPe, EventosDeErroForaDaContingencia) {
    TKaBPE b;
    b.DoOnErro(1, "sem evento atribuído");  // nothing set: nothing happens
    int erros = 0, respostas = 0;
    b.OnErro = [&](int, const std::string&) { ++erros; };
    b.OnResposta = [&](TKaBPe_Resposta& r) { respostas += r.CodigoStatus; };
    b.DoOnErro(1, "x");
    b.Identificacao.TipoEmissao = 2;
    b.DoOnErro(1, "x");
    b.Resposta.CodigoStatus = 100;
    b.DoOnResposta(b.Resposta);
    EXPECT_EQ(erros, 1);
    EXPECT_EQ(respostas, 100);
}

TEST(ClassBPe, TransfereIdaEVoltaSemPerda) {
    TKaClassBPe dados;
    dados.Identificacao.Serie = "1";
    dados.Identificacao.DataHoraEmissao = platform::EncodeDateTime(2019, 5, 1, 14, 30, 0);
    dados.Emitente.Endereco.UF = "SP";
    dados.Comprador.Endereco.CodigoPais = 1058;
    dados.Passagem.Passageiro.Nome = "Ana";
    dados.Valor.Intermediacao = platform::Currency(5);
    dados.Valor.Componentes.Add().Valor = 98.8;
    dados.Impostos.Tipo = tpICMS20;
    dados.Pagamento.Add().Cartao.Bandeira = 3;
    dados.ListaTrecho.Add().Origen = "0001";
    dados.Resposta.Numero = 1234567890123;
    dados.Resposta.Emitido = true;

    const boost::json::value ida = platform::rpc::TransferToJson(dados);
    const auto& campos = ida.at("fields").as_object();
    EXPECT_EQ(ida.at("type").as_string(), "uClassBPe.TKaClassBPe");
    EXPECT_TRUE(campos.contains("FIdentificacao"));
    EXPECT_EQ(campos.size(), 16u);
    EXPECT_EQ(campos.at("FEmitente").at("type").as_string(), "uClassBPe.TKaCLassBPe_Emitente");
    EXPECT_EQ(campos.at("FImpostos").at("fields").at("FTipo").as_string(), "tpICMS20");

    TKaClassBPe volta;
    platform::rpc::TransferFromJson(boost::json::parse(boost::json::serialize(ida)), volta);
    EXPECT_EQ(boost::json::serialize(platform::rpc::TransferToJson(volta)), boost::json::serialize(ida));
    EXPECT_EQ(volta.Comprador.Endereco.CodigoPais, 1058);
    EXPECT_EQ(volta.Pagamento.at(0)->Cartao.Bandeira, 3);
    EXPECT_EQ(volta.Resposta.Numero, 1234567890123);
}
