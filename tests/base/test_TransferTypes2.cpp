// Transfer classes of tickets, BP-e, substitutions, payments, persons, fiscal printer and
// back office through the platform's real marshaller. The round trip runs over a table
// with every class: each sample starts from the wire form of a new object, gets a distinct
// value in every field (nested objects and records included), is read into a new object
// and written again; a field that is not read, not written, written under two names or
// with another type comes out different. Then the exact wire form of representative
// classes, and the text builder and record forms that are not plain objects.
#include <algorithm>
#include <functional>
#include <map>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/uTipo_Agencia.h"
#include "base/uTipo_Email.h"
#include "base/uTipo_Fiscal.h"
#include "base/uTipo_Pagamento.h"
#include "base/uTipo_Passagem.h"
#include "base/uTipo_Pessoa.h"
#include "base/uTipo_Substituicao.h"
#include "CamposMarshalados.h"
#include "platform/core/DateTime.h"

namespace json = boost::json;
using platform::Currency;
using platform::rpc::MarshalError;
using platform::rpc::TransferFromJson;
using platform::rpc::TransferToJson;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Enumeration fields and the (non-first) value the samples give them.
const std::map<std::string, std::string> kEnumSample = {
    {"TipoPagamento", "tpCarteiraDigital"},
    {"TipoOperacao", "tpOpDebito"},
    {"TipoAcerto", "acPIX"},
    {"TipoModulo", "mdCancelamento"},
};

// Gives every scalar of a marshalled object a value of its own kind that differs from the
// constructor's and from every other field's.
class Filler {
public:
    void Fill(json::value& v, const std::string& field) {
        switch (v.kind()) {
        case json::kind::int64: v = int64_t(++n_ * 7); break;                // int32, whole currency
        case json::kind::double_: v = double(++n_) + 0.5; break;             // double, date-time
        case json::kind::bool_: v = !v.get_bool(); break;
        case json::kind::string:
            if (!v.get_string().empty()) {
                auto it = kEnumSample.find(field);
                ASSERT_NE(it, kEnumSample.end()) << "enumeração sem valor de amostra: " << field;
                v = it->second;
            } else {
                v = "texto ção " + std::to_string(++n_);
            }
            break;
        case json::kind::array:  // a record: its values in order
            for (auto& item : v.get_array()) Fill(item, field);
            break;
        case json::kind::object: FillObject(v.get_object()); break;
        default: ADD_FAILURE() << "campo " << field << " sem valor de amostra (nulo)";
        }
    }

private:
    void FillObject(json::object& o) {
        json::object& fields = o.at("fields").as_object();
        if (o.at("type") == "System.SysUtils.TStringBuilder") {
            // Its length is part of the form: a text and the length of that text.
            std::string text = "corpo " + std::to_string(++n_);
            fields["FData"] = text;
            fields["FLength"] = int64_t(text.size());
            return;
        }
        for (auto& kv : fields) Fill(kv.value(), std::string(kv.key()));
    }

    int n_ = 0;
};

struct Types2Sample {
    std::string name;
    std::function<json::value()> empty;                          // a new object, marshalled
    std::function<json::value(const json::value&)> readWrite;    // read into a new object, marshalled
};

template <class T>
Types2Sample MakeTypes2(std::function<void(T&)> prepare = {}) {
    std::string type = platform::rpc::InfoOf<T>().TypeName();
    return Types2Sample{type,
                  [prepare] {
                      T obj;
                      if (prepare) prepare(obj);
                      return TransferToJson(obj);
                  },
                  [](const json::value& j) {
                      T obj;
                      TransferFromJson(j, obj);
                      return TransferToJson(obj);
                  }};
}

std::vector<Types2Sample> Types2Samples() {
    return {
        // Tickets, BP-e, second copy, cancellation and refunds.
        MakeTypes2<TMSGPA50>(), MakeTypes2<TMSGPA50Complemento>(), MakeTypes2<TMSGPA50_v2>(), MakeTypes2<TBPe_Bilhete>(),
        MakeTypes2<TDadosBPe>(), MakeTypes2<TEmissaoBPe>(), MakeTypes2<TDadosChaveAcesso>(), MakeTypes2<TPessoaEmpresa>(),
        MakeTypes2<TSegundaViaBilhete>(), MakeTypes2<TVendaCancelamento>(), MakeTypes2<TContaReembolso>(),
        MakeTypes2<TDevolucaoPassagemV2>(), MakeTypes2<TRespostaEmbarqueVirtual>(),
        // Substitutions.
        MakeTypes2<TDadosPassagemSubstituicao>([](TDadosPassagemSubstituicao& d) {
            d.PassagemSubstituidaComplemento = std::make_shared<TMSGPA50Complemento>();
        }),
        MakeTypes2<TVendaSubstituicao>(), MakeTypes2<TVendaSubstituicaoV2>(), MakeTypes2<TVendaSubstituicaoV3>(),
        // Payments and settlements.
        MakeTypes2<TVendaPagamentoItem>(), MakeTypes2<TVendaPagamento>(), MakeTypes2<TVendaPagamentoEmpresa>(),
        MakeTypes2<TVendaPagamentoExcluida>(), MakeTypes2<TAcertoTEF>(), MakeTypes2<TAcerto>(), MakeTypes2<TAcertoTEFNew>(),
        MakeTypes2<TFormaPagamentoPDV>(), MakeTypes2<TCheque>(), MakeTypes2<TCartaoPOS>(), MakeTypes2<TAnaliseAntiFraude>(),
        // Persons and passengers, e-mail and NFS-e.
        MakeTypes2<TPessoaEndereco>(), MakeTypes2<TPessoaJovem>(), MakeTypes2<TPessoaIdoso>(), MakeTypes2<TPessoaEstudante>(),
        MakeTypes2<TPessoaPassageiro>(), MakeTypes2<TCadastroClientePontuacaoPeso>(), MakeTypes2<TPassageiro>(),
        MakeTypes2<TDadosPassageiro>(), MakeTypes2<TPessoaEmailPreferencia>(), MakeTypes2<TPessoaReceitaFederalSituation>(),
        MakeTypes2<TPessoaReceitaFederal>(), MakeTypes2<TEnviarEmail>(), MakeTypes2<TNFSeDados>(),
        // Fiscal point of sale.
        MakeTypes2<TECF>(), MakeTypes2<TKaDadosECF>(), MakeTypes2<TECFItem_RG>(),
        // Agencies and back office.
        MakeTypes2<TMovimentoFinanceiroAbertura>(), MakeTypes2<TExtratoMovimentoFinanceiroDinheiro>(),
        MakeTypes2<TExtratoTransacaoKacardDinheiro>(), MakeTypes2<TFechamentoParceiro>(), MakeTypes2<TFechamentoParceiroItem>(),
        MakeTypes2<TConsultaEmbarqueAgencia>(), MakeTypes2<TConsultaEmbarqueItemBagagem>(), MakeTypes2<TConsultaCarroTransito>(),
        MakeTypes2<TDigitacaoCarro>(), MakeTypes2<TConsEstoqueIntervalo>(), MakeTypes2<TRemessaEstoqueClass>(),
        MakeTypes2<TConsultaPassagem>(), MakeTypes2<TTipoRmd>(),
    };
}

}  // namespace

TEST(TransferTypes2, EveryFieldOfEveryClassSurvivesTheRoundTrip) {
    for (const Types2Sample& s : Types2Samples()) {
        SCOPED_TRACE(s.name);
        json::value filled = s.empty();
        ASSERT_EQ(filled.at("type"), json::value(s.name));
        Filler().Fill(filled, s.name);
        EXPECT_EQ(s.readWrite(filled), filled);
    }
}

TEST(TransferTypes2, WireNamesAndTypes) {
    // Fields reached through properties travel under their F names; two properties of
    // the fiscal document have names of their own.
    TKaDadosECF ecf;
    ecf.NumeroFabricacaoECF = "BE0123456789";
    ecf.MFDAdicional = "A";
    ecf.DataEmissao = platform::EncodeDate(2026, 12, 13);
    json::value e = TransferToJson(ecf);
    EXPECT_EQ(e.at("type"), "uTipo.TKaDadosECF");
    EXPECT_EQ(e.at("fields").at("FNumeroFabricacao"), "BE0123456789");
    EXPECT_EQ(e.at("fields").at("FMFAdicional"), "A");
    EXPECT_EQ(e.at("fields").at("FDataEmissao"), platform::EncodeDate(2026, 12, 13).Value);
    EXPECT_EQ(FieldNames(e).size(), 28u);
    TECFItem_RG rg;
    rg.TemVinculo = true;
    EXPECT_EQ(TransferToJson(rg).at("fields").at("FVinculo"), true);
    EXPECT_THAT(FieldNames(TransferToJson(TVendaCancelamento())),
                ElementsAre("FDataOperacao", "FObs", "FVenda_Id", "FHoraOperacao", "FId", "FUsuario_Id"));

    // Enumerations by value name, nested objects in their own form, currency as a number.
    TVendaPagamento p;
    p.TipoPagamento = tpPIX;
    p.Valor = Currency::FromDouble(12.34);
    p.VendaPagamentoItem.TipoOperacao = tpOpDebito;
    json::value pj = TransferToJson(p);
    EXPECT_EQ(pj.at("fields").at("TipoPagamento"), "tpPIX");
    EXPECT_EQ(pj.at("fields").at("Valor"), 12.34);
    EXPECT_EQ(pj.at("fields").at("VendaPagamentoItem").at("type"), "uTipo.TVendaPagamentoItem");
    EXPECT_EQ(pj.at("fields").at("VendaPagamentoItem").at("fields").at("TipoOperacao"), "tpOpDebito");
    TAcerto a;
    a.TipoAcerto = acPOS;
    a.TipoModulo = mdTelevenda;
    json::value aj = TransferToJson(a);
    EXPECT_EQ(aj.at("fields").at("TipoAcerto"), "acPOS");
    EXPECT_EQ(aj.at("fields").at("TipoModulo"), "mdTelevenda");
    EXPECT_EQ(aj.at("fields").at("TEF").at("type"), "uTipo.TAcertoTEF");

    // The extended classes put their own fields where their wire order has them.
    EXPECT_THAT(FieldNames(TransferToJson(TVendaPagamentoEmpresa())),
                ElementsAreArray({"Id", "Empresa_Id", "Venda_Id", "Passageiro_Id", "Tipo", "Agencia_Id",
                                  "Agencia_Codigo", "Usuario_Id", "Funcionario_Codigo", "TipoPagamento", "Valor",
                                  "DataHoraRegistro", "VendaPagamentoItem", "CarteiraDigital_Id",
                                  "CarteiraDigitalItem_Id", "CarteiraDigital_ValorRecebido"}));
    std::vector<std::string> tefNew = FieldNames(TransferToJson(TAcertoTEFNew()));
    EXPECT_EQ(tefNew.front(), "Descricao");
    EXPECT_THAT(std::vector<std::string>(tefNew.end() - 7, tefNew.end()),
                ElementsAre("Valor", "CodigoHASH", "Estabelecimento", "Agencia", "eCancelamento", "eReimpressao",
                            "eDebito"));

    TVendaSubstituicaoV3 v3;
    v3.ValorRestituirViaCashback = Currency::FromDouble(5.5);
    v3.Cashback.Id = 4;
    json::value vj = TransferToJson(v3);
    std::vector<std::string> v3names = FieldNames(vj);
    auto at = [&](const char* n) { return std::find(v3names.begin(), v3names.end(), n) - v3names.begin(); };
    EXPECT_EQ(at("ValorRestituirViaCashback"), at("ValorRestituirViaAgencia") + 1);
    EXPECT_EQ(v3names.back(), "Cashback");
    EXPECT_EQ(vj.at("fields").at("ValorRestituirViaCashback"), 5.5);
    EXPECT_EQ(vj.at("fields").at("Cashback").at("type"), "uTipo.TCashBack");
    EXPECT_EQ(vj.at("fields").at("Cashback").at("fields").at("FId"), 4);
    EXPECT_EQ(FieldNames(TransferToJson(TVendaSubstituicao())).size() + 1,
              FieldNames(TransferToJson(TVendaSubstituicaoV2())).size());

    // The second ticket layout keeps the spelling clients send and leaves out what it lacks.
    std::vector<std::string> v2 = FieldNames(TransferToJson(TMSGPA50_v2()));
    EXPECT_THAT(v2, ::testing::Contains("IntermedicacoPercentagem"));
    for (const char* absent : {"SeguroViagem", "DescontoAVistaValor", "DescontoAVistaPercentual", "ICMSPercentagem",
                               "Origem_Codigo", "Destino_Codigo", "TrocaTitularidade_Usuario", "Passageiro_Id",
                               "IntermediacaoPercentagem"})
        EXPECT_THAT(v2, ::testing::Not(::testing::Contains(absent))) << absent;

    // Nested objects made by the constructors are there; the complement row is not.
    json::value d = TransferToJson(TDadosPassagemSubstituicao());
    EXPECT_EQ(d.at("fields").at("PassagemSubstituida").at("type"), "uTipo.TMSGPA50");
    EXPECT_TRUE(d.at("fields").at("PassagemSubstituidaComplemento").is_null());
    EXPECT_EQ(d.at("fields").at("Cashback").at("type"), "uTipo.TCashBack");
    json::value s = TransferToJson(TSegundaViaBilhete());
    EXPECT_EQ(s.at("fields").at("FPessoaEmpresa").at("type"), "uTipo.TPessoaEmpresa");
    EXPECT_EQ(s.at("fields").at("FDadosPassagemSubstituida").at("type"), "uTipo.TMSGPA50");
}

TEST(TransferTypes2, AbsentMembersKeepTheConstructorsValuesAndNestedObjectsExist) {
    TEmissaoBPe fresh;
    EXPECT_EQ(fresh.Passagem_Id, 0);
    EXPECT_EQ(fresh.Passagem_Codigo + fresh.Passagem_Empresa + fresh.Passagem_Modelo + fresh.Passagem_Serie +
                  fresh.Passagem_Bilhete,
              "");
    EXPECT_FALSE(fresh.eImpressao || fresh.eReImpressao || fresh.eRetransmissao || fresh.ImprimeSeguroViagem);

    TSegundaViaBilhete via;
    via.DadosPassagem.Bilhete = "000123";
    TransferFromJson(json::parse(R"({"type":"uTipo.TSegundaViaBilhete","id":1,"fields":{"FTotal":10.5,
        "FPessoaEmpresa":{"type":"uTipo.TPessoaEmpresa","id":2,"fields":{"CNPJ":"11222333000181"}}}})"),
                     via);
    EXPECT_EQ(via.Total, 10.5);
    EXPECT_EQ(via.PessoaEmpresa.CNPJ, "11222333000181");
    EXPECT_EQ(via.DadosPassagem.Bilhete, "000123");

    // The complement row appears when the JSON brings it and goes when it is null.
    TDadosPassagemSubstituicao d;
    TransferFromJson(json::parse(R"({"fields":{"PassagemSubstituidaComplemento":{"type":
        "uTipo.TMSGPA50Complemento","id":2,"fields":{"MSGPA50_Id":77}}},"type":"uTipo.TDadosPassagemSubstituicao"})"),
                     d);
    ASSERT_TRUE(d.PassagemSubstituidaComplemento);
    EXPECT_EQ(d.PassagemSubstituidaComplemento->MSGPA50_Id, 77);
    TransferFromJson(json::parse(R"({"PassagemSubstituidaComplemento":null,"Passagem_Id":3})"), d);
    EXPECT_FALSE(d.PassagemSubstituidaComplemento);
    EXPECT_EQ(d.Passagem_Id, 3);

    TVendaPagamento pagamento;
    EXPECT_THROW(TransferFromJson(json::parse(R"({"TipoPagamento":"tpFiado"})"), pagamento), MarshalError);
}

TEST(TransferTypes2, EmailBodyTravelsAsTheTextBuilderItWasBuiltIn) {
    TEnviarEmail mail;
    mail.Destinatario = "cliente@exemplo.com.br";
    mail.Mensagem.Append("Olá, ").Append("João").AppendLine().Append("Passagem 😀");
    EXPECT_EQ(mail.Mensagem.ToString(), "Olá, João\r\nPassagem 😀");

    json::value body = TransferToJson(mail).at("fields").at("Mensagem");
    EXPECT_EQ(body.at("type"), "System.SysUtils.TStringBuilder");
    EXPECT_EQ(body.at("fields").at("FData"), "Olá, João\r\nPassagem 😀");
    // Length in UTF-16 units: 9 + CR LF + 9, the emoji counting two.
    EXPECT_EQ(body.at("fields").at("FLength"), 22);

    struct Case {
        const char* json;
        const char* text;
    };
    const Case cases[] = {
        // The buffer may run past the text: FLength ends it, never inside a character.
        {R"({"type":"System.SysUtils.TStringBuilder","id":2,
             "fields":{"FData":"ação\u0000\u0000\u0000","FLength":4,"FMaxCapacity":2147483647}})", "ação"},
        {R"({"type":"System.SysUtils.TStringBuilder","id":2,"fields":{"FData":"a😀b","FLength":2}})", "a"},
        {R"({"type":"System.SysUtils.TStringBuilder","id":2,"fields":{"FData":"sem tamanho"}})", "sem tamanho"},
        {R"("texto simples")", "texto simples"},
        {"null", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        TEnviarEmail back;
        back.Mensagem.Append("antes");
        json::object o;
        o["Mensagem"] = json::parse(c.json);
        TransferFromJson(o, back);
        EXPECT_EQ(back.Mensagem.ToString(), c.text);
    }
}

TEST(TransferTypes2, RegistrationScoreTravelsAsARecordOfValuesInOrder) {
    TPessoaPassageiro p;
    p.Pontuacao.Agente_Id = 1;
    p.Pontuacao.Evento = "Cadastro";
    p.Pontuacao.CPF = 20;
    p.Pontuacao.DataNascimento = 5;
    json::value j = TransferToJson(p).at("fields").at("Pontuacao");
    EXPECT_EQ(j, json::parse(R"([1,0,0,"Cadastro",0,0,20,0,0,0,0,0,5])"));

    // Read back by position, or by name from a web caller's object; absent values stay.
    TPessoaPassageiro q;
    q.Pontuacao.Sexo = 9;
    TransferFromJson(json::parse(R"({"Pontuacao":[2,3,4,"Alteracao",10]})"), q);
    EXPECT_EQ(q.Pontuacao.Agente_Id, 2);
    EXPECT_EQ(q.Pontuacao.Cliente_Id, 4);
    EXPECT_EQ(q.Pontuacao.Evento, "Alteracao");
    EXPECT_EQ(q.Pontuacao.NomeCompleto, 10);
    EXPECT_EQ(q.Pontuacao.Sexo, 9);
    TransferFromJson(json::parse(R"({"Pontuacao":{"Email":15,"Evento":"Web"}})"), q);
    EXPECT_EQ(q.Pontuacao.Email, 15);
    EXPECT_EQ(q.Pontuacao.Evento, "Web");
    EXPECT_EQ(q.Pontuacao.Agente_Id, 2);
}
