// JSON round trip of the small value classes (persons, agencies and lines, places, print
// layouts, the insurer's default address) through the platform's marshaller, over a
// table of filled samples: each sample sets every field, so a field that is not written
// or not read back shows up as a difference. Then the wire names clients rely on.
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/uCLPassanger.h"
#include "base/uCLPessoa.h"
#include "base/uCLSeccionamento.h"
#include "base/uClassLocalidade.h"
#include "base/uLayoutImpressao.h"
#include "CamposMarshalados.h"
#include "platform/core/DateTime.h"

namespace json = boost::json;
using platform::rpc::TransferFromJson;
using platform::rpc::TransferToJson;
using ::testing::ElementsAreArray;

namespace {

// One row of the table. The closures hide the class behind std::function, so samples of unrelated
// types fit in one vector, and each call builds its objects anew, so nothing carries over from one
// call to the next. The test compares filled with empty field by field, then roundTrip with filled
// as a whole.
struct ValueSample {
    std::string name;
    std::function<json::value()> empty;    // marshalled as the constructor leaves it
    std::function<json::value()> filled;   // marshalled after every field was set
    std::function<json::value()> roundTrip;  // filled, read into a new object, marshalled
};

// T has to be named at the call, because it cannot be deduced from a lambda passed as
// std::function. The name only labels the sample in failure messages; it is not compared with the
// wire type.
template <class T>
ValueSample MakeValue(std::string name, std::function<void(T&)> fill) {
    // Captures fill by copy, since the returned sample is called long after this function's
    // parameters are gone.
    auto filled = [fill] {
        T obj;
        fill(obj);
        return TransferToJson(obj);
    };
    // The last closure holds its own copy of filled and runs it again, so a fill function must set
    // the same values on every call. One that used the current time or a running counter would
    // make roundTrip differ from filled.
    return ValueSample{name, [] { return TransferToJson(T()); }, filled, [filled] {
                      T back;
                      TransferFromJson(filled(), back);
                      return TransferToJson(back);
                  }};
}

// Serves both as the sample of the class itself and to fill the nested Fisica of TPessoa. Each
// value has to differ from the constructor's, or the test reports the field as not set.
void FillFisica(TPessoaFisica& f) {
    f.Id = 7;
    f.Nome = "Maria da Silva";
    f.NomeUsual = "Maria";
    f.CPF = "52998224725";
    f.RG = "1234567";
    f.Orgao_RG = "SSP/GO";
}

void FillJuridica(TPessoaJuridica& j) {
    j.Id = 8;
    j.RazaoSocial = "Transportes Ltda";
    j.NomeFantasia = "Transportes";
    j.CNPJ = "11222333000181";
    j.InscEst = "ISENTO";
    // The time of day is not midnight, so losing either the date or the time part changes the
    // value.
    j.DataRegistro = platform::EncodeDateTime(2020, 2, 29, 10, 11, 12);
}

// n tells list items apart: 1 gives "Campo 1", Superior 4 and Esquerda 11, while 2 gives "Campo
// 2", 5 and 12. Items that are swapped or repeated therefore come out different.
void FillImpressao(TImpressao& i, int n) {
    i.Campo = "Campo " + std::to_string(n);
    i.Prefixo = "R$ ";
    i.Superior = 3 + n;
    i.Sufixo = " *";
    i.Esquerda = 10 + n;
    i.FonteSublinhado = true;
    i.FonteNegrito = true;
    i.FonteItalico = true;
    i.FonteTamanho = 12;
}

// A marshalled field added to one of these classes needs a value here too; left out, it keeps the
// constructor's value and the test names it.
std::vector<ValueSample> ValueSamples() {
    return {
        MakeValue<TPessoaFisica>("TPessoaFisica", FillFisica),
        MakeValue<TPessoaJuridica>("TPessoaJuridica", FillJuridica),
        MakeValue<TPessoaFuncionario>("TPessoaFuncionario",
                                 [](TPessoaFuncionario& f) {
                                     f.Id = 9;
                                     f.Nome = "João Souza";
                                     f.NomeUsual = "João";
                                     f.Codigo = "F01";
                                     f.CodigoSAT = "123";
                                     f.TipoRMD = "M";
                                 }),
        MakeValue<TPessoa>("TPessoa",
                      [](TPessoa& p) {
                          p.Id = 1;
                          p.Nome = "Empresa X";
                          p.NomeUsual = "X";
                          p.Telefone1 = "6232220000";
                          p.Telefone2 = "6232220001";
                          p.Telefone3 = "62999990000";
                          p.Email = "x@x.com.br";
                          // tpFisica is what a new TPessoa already holds, so the sample has to
                          // take another value.
                          p.Tipo = tpJuridica;
                          // For the outer object a nested part counts as set once anything in it
                          // differs; its single fields are checked one by one by the samples of
                          // TPessoaFisica and TPessoaJuridica.
                          FillFisica(p.Fisica);
                          FillJuridica(p.Juridica);
                      }),
        MakeValue<TSeccionamento>("TSeccionamento",
                             [](TSeccionamento& s) {
                                 s.Id = 15;
                                 s.Codigo = "001";
                                 s.Descricao = "Rodoviária de Goiânia";
                             }),
        MakeValue<TLinha>("TLinha",
                     [](TLinha& l) {
                         l.Id = 16;
                         l.Codigo = "L100";
                         l.Descricao = "Goiânia - Brasília";
                     }),
        MakeValue<TClassPais>("TClassPais",
                         [](TClassPais& p) {
                             p.Id = 55;
                             p.Sigla = "BR";
                             p.Nome = "Brasil";
                         }),
        MakeValue<TClassRegiao>("TClassRegiao",
                           [](TClassRegiao& r) {
                               r.Id = 3;
                               r.Nome = "Centro-Oeste";
                           }),
        MakeValue<TClassLocalidade>("TClassLocalidade",
                               [](TClassLocalidade& l) {
                                   // The counter runs on through both loops: the eleven ids get 1
                                   // to 11 and the nine strings "texto 12" to "texto 20". No two
                                   // fields share a value, so a mix-up between two of them is
                                   // visible.
                                   int n = 1;
                                   // The braced list needs pointers of one type, so an id that is
                                   // no longer int32_t stops this from compiling.
                                   for (int32_t* f : {&l.Id, &l.UnidadeOperacionalCEP_Id, &l.LocalidadeLogradouro_Id,
                                                      &l.Logradouro_Id, &l.LocalidadeBairro_Id, &l.BairroInicial_Id,
                                                      &l.BairroFinal_Id, &l.CEP_Id, &l.LocalidadeCEP_Id,
                                                      &l.GrandeUsuarioCEP_Id, &l.CaixaPostalComunitariaCEP_Id})
                                       *f = n++;
                                   for (std::string* f : {&l.Nome, &l.Logradouro_Nome, &l.Logradouro_Complemento,
                                                          &l.BairroInicial_Nome, &l.BairroFinal_Nome, &l.CaixaPostal,
                                                          &l.CEP, &l.UF_Sigla, &l.Pais_Nome})
                                       *f = "texto " + std::to_string(n++);
                               }),
        MakeValue<TImpressao>("TImpressao", [](TImpressao& i) { FillImpressao(i, 1); }),
        MakeValue<TLayout>("TLayout",
                      [](TLayout& l) {
                          l.Altura = 60;
                          l.Largura = 80;
                          l.LPP = "6";
                          l.Impressora = "EPSON-01";
                          // Add hands back the new item, which is filled in place. Two items let
                          // the comparison cover their order as well as their content.
                          FillImpressao(l.Dados.Add(), 1);
                          FillImpressao(l.Dados.Add(), 2);
                      }),
        MakeValue<TEnderecoPadraoHeroSeguros>("TEnderecoPadraoHeroSeguros",
                                         [](TEnderecoPadraoHeroSeguros& e) {
                                             e.cep = "74000000";
                                             e.address = "Rua 1";
                                             e.number = "10";
                                             e.complement = "Sala 2";
                                             e.neighborhood = "Centro";
                                             e.city = "Goiânia";
                                             e.state = "GO";
                                         }),
    };
}

}  // namespace

TEST(ValueClasses, RoundTripOfEveryFieldThroughTheMarshaller) {
    for (const ValueSample& s : ValueSamples()) {
        SCOPED_TRACE(s.name);
        json::value empty = s.empty();
        json::value filled = s.filled();
        // Every field of the sample was set, so none may look like the constructor's.
        for (const auto& kv : filled.at("fields").as_object())
            EXPECT_NE(kv.value(), empty.at("fields").at(kv.key())) << "field " << kv.key() << " not set";
        // Compares type, id and fields together. Equality of boost::json objects ignores member
        // order, so the order of fields is pinned by the next test instead.
        EXPECT_EQ(s.roundTrip(), filled);
    }
}

// The name lists are matched completely and in order, so adding, renaming or moving a field fails
// here even when the round trip still passes.
TEST(ValueClasses, WireNamesAndTypes) {
    TLayout layout;
    json::value l = TransferToJson(layout);
    EXPECT_EQ(l.at("type"), "uLayoutImpressao.TLayout");
    EXPECT_THAT(FieldNames(l), ElementsAreArray({"FAltura", "FLargura", "FLPP", "FImpressora", "FDados"}));
    // Even an empty list is written as an object with its own type, which spells out the item
    // class together with its unit.
    EXPECT_EQ(l.at("fields").at("FDados").at("type"),
              "System.Generics.Collections.TObjectList<uLayoutImpressao.TImpressao>");
    EXPECT_THAT(FieldNames(TransferToJson(TImpressao())),
                ElementsAreArray({"FCampo", "FPrefixo", "FSuperior", "FSufixo", "FEsquerda",
                                  "FFonteSublinhado", "FFonteNegrito", "FFonteItalico", "FFonteTamanho"}));

    // The prefix varies by class: an underscore here, F in TClassPais, none in TPessoa. A wire
    // name cannot be worked out from the member name alone.
    json::value s = TransferToJson(TSeccionamento());
    EXPECT_EQ(s.at("type"), "uCLSeccionamento.TSeccionamento");
    EXPECT_THAT(FieldNames(s), ElementsAreArray({"_Id", "_Codigo", "_Descricao"}));
    EXPECT_THAT(FieldNames(TransferToJson(TClassPais())), ElementsAreArray({"FId", "FSigla", "FNome"}));
    EXPECT_THAT(FieldNames(TransferToJson(TEnderecoPadraoHeroSeguros())),
                ElementsAreArray({"Fcep", "Faddress", "Fnumber", "Fcomplement", "Fneighborhood", "Fcity", "Fstate"}));

    TPessoa p;
    p.Tipo = tpJuridica;
    json::value pj = TransferToJson(p);
    EXPECT_EQ(pj.at("type"), "uCLPessoa.TPessoa");
    EXPECT_EQ(pj.at("fields").at("Tipo"), "tpJuridica");
    // Fisica is written although Tipo says tpJuridica: both parts travel whatever the kind of
    // person.
    EXPECT_EQ(pj.at("fields").at("Fisica").at("type"), "uCLPessoa.TPessoaFisica");
}

TEST(ValueClasses, AbsentMembersKeepTheConstructorsValuesAndNestedPartsExist) {
    // Nome and CPF are set beforehand and missing from the JSON, which shows that reading leaves
    // absent fields as the object held them, inside nested parts too.
    TPessoa p;
    p.Nome = "antes";
    p.Fisica.CPF = "52998224725";
    TransferFromJson(json::parse(R"({"type":"uCLPessoa.TPessoa","id":1,"fields":{"Id":5,
        "Juridica":{"type":"uCLPessoa.TPessoaJuridica","id":2,"fields":{"CNPJ":"11222333000181"}}}})"),
                     p);
    EXPECT_EQ(p.Id, 5);
    EXPECT_EQ(p.Nome, "antes");
    EXPECT_EQ(p.Fisica.CPF, "52998224725");
    EXPECT_EQ(p.Juridica.CNPJ, "11222333000181");
    // Reading a Juridica part does not switch Tipo; it changes only when the JSON carries it.
    EXPECT_EQ(p.Tipo, tpFisica);

    TLayout layout;
    // The list comes here as a plain array, a form the reader accepts besides the typed object
    // that the writer produces.
    TransferFromJson(json::parse(R"({"type":"uLayoutImpressao.TLayout","id":1,"fields":{"FDados":[
        {"type":"uLayoutImpressao.TImpressao","id":2,"fields":{"FCampo":"A","FSuperior":2}}]}})"),
                     layout);
    ASSERT_EQ(layout.Dados.size(), 1u);
    EXPECT_EQ(layout.Dados[0]->Campo, "A");
    EXPECT_EQ(layout.Dados[0]->Superior, 2);
    // An item created while reading starts from its constructor's values, so a field its JSON
    // lacks stays 0.
    EXPECT_EQ(layout.Dados[0]->FonteTamanho, 0);
}
