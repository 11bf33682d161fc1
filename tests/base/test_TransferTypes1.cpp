// Transfer classes of session, seat inputs, fares, discounts, pricing, cashback and of the
// ticket parameter unit, through the platform's marshaller.
// The round trip runs over one table of samples: each sample is marshalled, every scalar
// field on the wire is then given a value of its own (distinct across the whole object,
// nested objects and list items included), the result is read into a fresh object and
// marshalled again; a field that is not read, not written, or read into the wrong member
// shows up as a difference. Samples fill by hand what a generic value cannot: enumerations,
// packets in Variants and list items. Then the exact wire form of a few classes, the
// construction defaults absent members keep, and the methods that compute something.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/KaDesconto.h"
#include "base/uCLPassagem.h"
#include "base/uTipo_Horario.h"
#include "base/uTipo_Sessao.h"
#include "base/uTipo_Tarifa.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Transfer.h"

namespace json = boost::json;
using platform::Currency;
using platform::DataPacket;
using platform::FieldType;
using platform::PacketField;
using platform::Variant;
using platform::rpc::MarshalError;
using platform::rpc::ObjectList;
using platform::rpc::TransferFromJson;
using platform::rpc::TransferToJson;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

const std::string kListPrefix = "System.Generics.Collections.TObjectList<";

bool IsTransferObject(const json::value& v) {
    return v.is_object() && v.get_object().contains("type") && v.get_object().contains("fields");
}

// Gives every scalar field of a marshalled object (nested objects and list items
// included) a value no other field has. Non-empty texts stay: they are enumeration names
// or defaults the constructor set, and an arbitrary text would not read back as a name.
// Variants ({"packet": ...}, {"unassigned": true}) and nulls stay as the sample set them.
class Perturber {
public:
    json::value Object(const json::value& v) {
        json::value out = v;
        json::object& fields = out.get_object()["fields"].get_object();
        if (std::string(v.at("type").as_string().c_str()).rfind(kListPrefix, 0) == 0) {
            for (auto& item : fields["FItems"].get_array())
                if (IsTransferObject(item)) item = Object(item);
            return out;
        }
        for (auto& [key, value] : fields) value = Leaf(std::string(key), value);
        return out;
    }

    int Changed() const { return n_; }

private:
    json::value Leaf(const std::string& name, const json::value& v) {
        if (IsTransferObject(v)) return Object(v);
        switch (v.kind()) {
        case json::kind::bool_: ++n_; return !v.get_bool();
        case json::kind::int64:
        case json::kind::uint64: return int64_t(1000 + ++n_);
        case json::kind::double_: return double(++n_) + 0.25;  // exact in binary and in 4 decimals
        case json::kind::string:
            if (!v.get_string().empty()) return v;
            return json::value(name + " nº " + std::to_string(++n_));
        default: return v;
        }
    }

    int n_ = 0;
};

std::shared_ptr<const DataPacket> Packet(int rows) {
    auto p = std::make_shared<DataPacket>(
        std::vector<PacketField>{PacketField{"Poltrona", FieldType::Integer},
                                 PacketField{"Situacao", FieldType::String, 20}});
    for (int i = 1; i <= rows; ++i)
        p->AppendRow({Variant(i), Variant("Livre " + std::to_string(i))});
    return p;
}

struct Sample {
    std::string type;  // the qualified type name on the wire
    size_t fields;     // how many fields travel: one left out of the declaration shows here
    std::function<json::value()> marshal;                     // the filled sample on the wire
    std::function<json::value(const json::value&)> readBack;  // read into a new object, marshalled
};

template <class T>
Sample Make(std::string type, size_t fields, std::function<void(T&)> fill = {}) {
    return Sample{type, fields,
                  [fill] {
                      T obj;
                      if (fill) fill(obj);
                      return TransferToJson(obj);
                  },
                  [](const json::value& j) {
                      T back;
                      TransferFromJson(j, back);
                      return TransferToJson(back);
                  }};
}

void FillAdicionais(ObjectList<TTarifaAdicional>& lista) {
    lista.Add();  // the perturbation gives each item its own values
    lista.Add();
}

void FillPasse(TPasseLivre& p) { p.Tipo = tgCortesia; }

std::vector<Sample> Samples() {
    using namespace uCLPassagem;
    auto confirmar = [](auto& h) {
        h.TipoConfirmacao = tpVenda;
        FillPasse(h.DadosPasseLivre);
    };
    auto marcar = [](auto& h) {
        h.cdsHorario = Variant(Packet(2));
        h.cdsHorarioConexao = Variant(Packet(0));
        h.TipoConfirmacao = tpVenda;
        FillPasse(h.DadosPasseLivre);
    };
    auto tarifa = [](TTarifaV2& t) {
        t.TipoTarifa = tpParcial;
        FillAdicionais(t.AdicionalLista);
    };
    return {
        Make<TSessao>("uTipo.TSessao", 21),
        Make<TConexaoBanco>("uTipo.TConexaoBanco", 4),
        Make<TDadosVersaoDatasnap>("uTipo.TDadosVersaoDatasnap", 2),
        Make<TVigencia>("uTipo.TVigencia", 7),
        Make<TPasseLivre>("uTipo.TPasseLivre", 20, FillPasse),
        Make<TContrato>("uTipo.TContrato", 35),
        Make<TImpresso>("uTipo.TImpresso", 27),
        Make<TImpressoPersistent>("uTipo.TImpressoPersistent", 17),
        Make<TTipoBilhete>("uTipo.TTipoBilhete", 15),
        Make<TDadosConsultaHorario>("uTipo.TDadosConsultaHorario", 14),
        Make<TDadosConsultaHorario_V2>("uTipo.TDadosConsultaHorario_V2", 17),
        Make<TDadosConsultaHorarioFast>("uTipo.TDadosConsultaHorarioFast", 18),
        Make<TDadosConsultaHorarioFastPrecificacao>("uTipo.TDadosConsultaHorarioFastPrecificacao",
                                                    20),
        Make<THorarioConfirmar>("uTipo.THorarioConfirmar", 49, confirmar),
        Make<THorarioConfirmarClasseTarifaria>("uTipo.THorarioConfirmarClasseTarifaria", 54,
                                               confirmar),
        Make<THorarioConfirmarFast>("uTipo.THorarioConfirmarFast", 55, confirmar),
        Make<THorarioConfirmarFastPrecificacao>("uTipo.THorarioConfirmarFastPrecificacao", 62,
                                                confirmar),
        Make<THorarioConfirmarFastPrecificacaoV2>("uTipo.THorarioConfirmarFastPrecificacaoV2", 55,
                                                  confirmar),
        Make<THorarioConfirmarFastPrecificacaoV3>("uTipo.THorarioConfirmarFastPrecificacaoV3", 60,
                                                  confirmar),
        Make<THorarioMarcarPoltrona_V2>("uTipo.THorarioMarcarPoltrona_V2", 37, marcar),
        Make<THorarioMarcarPoltronaFast>("uTipo.THorarioMarcarPoltronaFast", 36, marcar),
        Make<TConsHorarioParam>("uTipo.TConsHorarioParam", 11),
        Make<TClasseTarifaria>("uTipo.TClasseTarifaria", 5),
        Make<TTarifaAdicional>("uTipo.TTarifaAdicional", 3),
        Make<TTarifaCalculadaV1>("uTipo.TTarifaCalculadaV1", 28),
        Make<TTarifaDescontoAutorizado>("uTipo.TTarifaDescontoAutorizado", 4),
        Make<TDesctoEfetivo>("uTipo.TDesctoEfetivo", 5),
        Make<TDesctoProgressivo>("uTipo.TDesctoProgressivo", 4),
        Make<TDesctoProgressivo_v2>("uTipo.TDesctoProgressivo_v2", 7),
        Make<TTarifaV2>("uTipo.TTarifaV2", 102, tarifa),
        Make<TTarifaV1>("uTipo.TTarifaV1", 105, tarifa),
        Make<TTarifaClass>("uTipo.TTarifaClass", 41,
                           [](TTarifaClass& t) { FillAdicionais(t.FAdicionalLista); }),
        Make<TDescontoBusca>("uTipo.TDescontoBusca", 25),
        Make<TTarifaDesconto>("uTipo.TTarifaDesconto", 50,
                              [](TTarifaDesconto& t) { FillAdicionais(t.AdicionalLista); }),
        Make<TTarifaDesconto_v2>("uTipo.TTarifaDesconto_v2", 59,
                                 [](TTarifaDesconto_v2& t) { FillAdicionais(t.AdicionalLista); }),
        Make<TKaDescontoRegra>("KaDesconto.TKaDescontoRegra", 9),
        Make<TKaDescontoBilhete>("KaDesconto.TKaDescontoBilhete", 4),
        Make<TConsPrecificacaoV2>("uTipo.TConsPrecificacaoV2", 36,
                                  [](TConsPrecificacaoV2& c) { c.TipoTarifa = tpParcial; }),
        Make<TCupomDesconto>("uTipo.TCupomDesconto", 20),
        Make<TConsCashBak>("uTipo.TConsCashBak", 13),
        Make<TCashBack>("uTipo.TCashBack", 8),
        Make<TGerarCashback>("uTipo.TGerarCashback", 15),
        Make<TVendaBilhete>("uTipo.TVendaBilhete", 21),
        Make<TConfirmacaoParam>("uCLPassagem.TConfirmacaoParam", 34,
                                [](TConfirmacaoParam& c) {
                                    c.Passagem = Variant(Packet(3));
                                    c.TipoConfirmacao = ctVenda;
                                    c.TipoAtendimento = ctPasseDeficienteParcial;
                                }),
        Make<TSeccionamentoClass>("uCLPassagem.TSeccionamentoClass", 2),
        Make<TFuncionarioClass>("uCLPassagem.TFuncionarioClass", 6),
        Make<TRMD>("uCLPassagem.TRMD", 4),
        Make<uCLPassagem::TPassageiro>("uCLPassagem.TPassageiro", 4),
        Make<TPassagem>("uCLPassagem.TPassagem", 49),
        Make<TPoltrona>("uCLPassagem.TPoltrona", 11),
    };
}

std::vector<std::string> Keys(const json::value& obj) {
    std::vector<std::string> out;
    for (const auto& [k, v] : obj.at("fields").as_object()) out.emplace_back(k);
    return out;
}

std::string Type(const json::value& obj) { return std::string(obj.at("type").as_string()); }

// The paths ("fields.Bilhete.fields.FSerie") where two marshalled objects differ, so a
// failing sample names the field instead of printing two whole objects.
void Differences(const json::value& a, const json::value& b, const std::string& path,
                 std::vector<std::string>& out) {
    if (a.is_object() && b.is_object()) {
        for (const auto& [k, v] : a.get_object()) {
            std::string sub = path.empty() ? std::string(k) : path + "." + std::string(k);
            const json::value* other = b.get_object().if_contains(k);
            if (!other)
                out.push_back(sub + " (ausente)");
            else
                Differences(v, *other, sub, out);
        }
        for (const auto& [k, v] : b.get_object())
            if (!a.get_object().contains(k))
                out.push_back(path + "." + std::string(k) + " (a mais)");
        return;
    }
    if (a.is_array() && b.is_array() && a.get_array().size() == b.get_array().size()) {
        for (size_t i = 0; i < a.get_array().size(); ++i)
            Differences(a.get_array()[i], b.get_array()[i], path + "[" + std::to_string(i) + "]",
                        out);
        return;
    }
    if (a != b) out.push_back(path + ": " + json::serialize(a) + " != " + json::serialize(b));
}

std::vector<std::string> Differences(const json::value& a, const json::value& b) {
    std::vector<std::string> out;
    Differences(a, b, "", out);
    return out;
}

TEST(TransferTypes1, EveryFieldOfEverySampleSurvivesTheRoundTrip) {
    for (const auto& s : Samples()) {
        SCOPED_TRACE(s.type);
        json::value filled = s.marshal();
        EXPECT_EQ(Type(filled), s.type);
        EXPECT_EQ(Keys(filled).size(), s.fields);
        Perturber perturb;
        json::value sent = perturb.Object(filled);
        ASSERT_GT(perturb.Changed(), 0);
        json::value back;
        ASSERT_NO_THROW(back = s.readBack(sent)) << json::serialize(sent);
        EXPECT_THAT(Differences(back, sent), IsEmpty());
    }
}

TEST(TransferTypes1, WireNamesAndTypesClientsRelyOn) {
    // Fields kept private behind properties travel under their "F" names, in declaration
    // order; the misspelt property of TVendaBilhete still travels as FeFeriado.
    TCashBack cash;
    cash.Valor = Currency::FromPlainString("12.5");
    json::value j = TransferToJson(cash);
    EXPECT_EQ(Type(j), "uTipo.TCashBack");
    EXPECT_THAT(Keys(j), ElementsAre("FEmissor", "FValor", "FPrecedencia", "FDescricao", "FId",
                                     "FAplicarSobreDescontos", "FTipo", "FPercentagem"));
    EXPECT_EQ(j.at("fields").at("FValor"), json::value(12.5));

    TVendaBilhete venda;
    venda.eFeridado = true;
    EXPECT_EQ(TransferToJson(venda).at("fields").at("FeFeriado"), json::value(true));

    EXPECT_EQ(Type(TransferToJson(TKaDescontoRegra())), "KaDesconto.TKaDescontoRegra");
    EXPECT_THAT(Keys(TransferToJson(TClasseTarifaria())),
                ElementsAre("FDescricao", "FPercentualPremium", "FId", "FPercentualLight",
                            "FPercentualStandard"));

    // The fare object carries "F" names; the fare with discount does not.
    json::value v1 = TransferToJson(TTarifaV1());
    std::vector<std::string> v1Keys = Keys(v1);
    EXPECT_EQ(v1Keys.front(), "FEmbarque_Codigo");
    EXPECT_THAT(std::vector<std::string>(v1Keys.end() - 4, v1Keys.end()),
                ElementsAre("FListaIdPrecificacao", "FePrecificacaoZozidIdoz", "FListaPoltrona",
                            "FeDescontoConexao"));
    EXPECT_EQ(Keys(TransferToJson(TTarifaDesconto())).front(), "DescontoAutorizado");

    // The discount-with-fare version 2 moves TarifaReferencial before TarifaCalc and adds
    // TipoRecurso after KmRecurso.
    std::vector<std::string> d2 = Keys(TransferToJson(TTarifaDesconto_v2()));
    auto at = [&](const std::string& k) { return std::find(d2.begin(), d2.end(), k) - d2.begin(); };
    EXPECT_EQ(at("TarifaReferencial") + 1, at("TarifaCalc"));
    EXPECT_EQ(at("KmRecurso") + 1, at("TipoRecurso"));
    EXPECT_EQ(d2.back(), "DescontoBeneficio");

    // Enumerations travel by value name; nested objects as objects of their own type.
    THorarioConfirmarFast fast;
    fast.TipoConfirmacao = tpVenda;
    fast.DadosPasseLivre.Tipo = tgPasseDeficiente;
    fast.FImpresso.Bilhete_Numero = 41;
    json::value f = TransferToJson(fast);
    EXPECT_EQ(Type(f), "uTipo.THorarioConfirmarFast");
    EXPECT_EQ(f.at("fields").at("TipoConfirmacao"), json::value("tpVenda"));
    EXPECT_EQ(Type(f.at("fields").at("DadosHorario")), "uTipo.TDadosConsultaHorarioFast");
    EXPECT_EQ(f.at("fields").at("DadosPasseLivre").at("fields").at("Tipo"),
              json::value("tgPasseDeficiente"));
    EXPECT_EQ(Type(f.at("fields").at("FImpresso")), "uTipo.TImpressoPersistent");
    EXPECT_EQ(f.at("fields").at("FImpresso").at("fields").at("Bilhete_Numero"), json::value(41));

    // Variants that extend a predecessor keep its fields first and add theirs at the end.
    std::vector<std::string> prec = Keys(TransferToJson(THorarioConfirmarFastPrecificacao()));
    EXPECT_THAT(
        std::vector<std::string>(prec.end() - 8, prec.end()),
        ElementsAre("VendaCasada", "ClasseTarifaria_Id", "ClasseTarifaria_Descricao",
                    "ClasseTarifaria_Tipo", "ClasseTarifaria_Percentual",
                    "ClasseTarifaria_ValorAcrescimo", "eOperacaoSimultanea", "TipoBilhete"));
    EXPECT_EQ(Keys(TransferToJson(THorarioConfirmarFastPrecificacaoV2())).back(), "VendaCasada");
    EXPECT_EQ(Keys(TransferToJson(THorarioConfirmarFastPrecificacaoV3())).back(),
              "ClasseTarifaria_ValorAcrescimo");

    // The additional items travel in the platform's generic list form.
    TTarifaV1 t;
    auto& item = t.AdicionalLista.Add();
    item.FId = 3;
    item.FDescricao = "Pedágio extra";
    item.FValor = Currency(2);
    json::value lista = TransferToJson(t).at("fields").at("FAdicionalLista");
    EXPECT_EQ(Type(lista), "System.Generics.Collections.TObjectList<uTipo.TTarifaAdicional>");
    EXPECT_EQ(lista.at("fields").at("FCount"), json::value(1));
    const json::value& first = lista.at("fields").at("FItems").at(0);
    EXPECT_EQ(Type(first), "uTipo.TTarifaAdicional");
    EXPECT_THAT(Keys(first), ElementsAre("FId", "FDescricao", "FValor"));

    // A Variant field carries its packet, and the packet comes back with its rows.
    THorarioMarcarPoltrona_V2 marcar;
    marcar.cdsHorario = Variant(Packet(2));
    json::value m = TransferToJson(marcar);
    ASSERT_TRUE(m.at("fields").at("cdsHorario").is_object());
    EXPECT_THAT(std::string(m.at("fields").at("cdsHorario").at("packet").as_string()),
                HasSubstr("DATAPACKET"));
    THorarioMarcarPoltrona_V2 lido;
    TransferFromJson(m, lido);
    auto packet = DataPacket::FromVariant(lido.cdsHorario);
    ASSERT_EQ(packet->RowCount(), 2u);
    EXPECT_EQ(packet->Value(1, "Situacao").AsString(), "Livre 2");

    // The ticket unit's own classes name their unit, and its TPassageiro is not uTipo's.
    uCLPassagem::TConfirmacaoParam param;
    param.TipoAtendimento = ctSubistituicao;
    param.TipoConfirmacao = uCLPassagem::ctVenda;
    json::value p = TransferToJson(param);
    EXPECT_EQ(Type(p), "uCLPassagem.TConfirmacaoParam");
    EXPECT_EQ(p.at("fields").at("TipoAtendimento"), json::value("ctSubistituicao"));
    EXPECT_EQ(p.at("fields").at("TipoConfirmacao"), json::value("ctVenda"));
    EXPECT_EQ(Type(p.at("fields").at("Sessao")), "uTipo.TSessao");
    EXPECT_EQ(Type(TransferToJson(uCLPassagem::TPassageiro())), "uCLPassagem.TPassageiro");
}

TEST(TransferTypes1, AbsentMembersKeepWhatTheConstructorMade) {
    // A web caller sends only what it knows, as a plain object of fields.
    uCLPassagem::TConfirmacaoParam param;
    TransferFromJson(json::parse(R"({"Agencia_Codigo": "GYN", "Venda_Id": 77})"), param);
    EXPECT_EQ(param.Agencia_Codigo, "GYN");
    EXPECT_EQ(param.Venda_Id, 77);
    EXPECT_THAT(Differences(TransferToJson(param.Impresso), TransferToJson(TImpressoPersistent())),
                IsEmpty());
    EXPECT_EQ(param.Sessao.Usuario_Id, 0);
    EXPECT_EQ(param.TipoConfirmacao, uCLPassagem::ctConfirmacao);

    uCLPassagem::TPassagem passagem;
    TransferFromJson(json::parse(R"({"type": "uCLPassagem.TPassagem", "id": 1,
                                     "fields": {"FPassagem_Id": 5, "FOrigem": {"FCodigo": "BSB"}}})"),
                     passagem);
    EXPECT_EQ(passagem.FPassagem_Id, 5);
    EXPECT_EQ(passagem.FOrigem.FCodigo, "BSB");
    EXPECT_EQ(passagem.FClassificacao, "02");
    EXPECT_EQ(passagem.FBalsa, Currency());

    // A nested object the constructor made cannot be taken away by a null.
    THorarioConfirmar h;
    EXPECT_THROW(TransferFromJson(json::parse(R"({"Sessao": null})"), h), MarshalError);

    // An enumeration name the build does not know is refused, not turned into a value.
    TPasseLivre passe;
    EXPECT_THROW(TransferFromJson(json::parse(R"({"Tipo": "tgDesconhecido"})"), passe),
                 MarshalError);
}

TEST(TransferTypes1, TicketReadsTipoSIAndDirectionCodeFromTheStoredTexts) {
    struct Case {
        std::string stored;
        std::string tipoSI;
    };
    for (const Case& c :
         {Case{"", "00"}, Case{"  ", "00"}, Case{"\t", "00"}, Case{" 5", " 5"}, Case{"07", "07"}}) {
        uCLPassagem::TPassagem p;
        p.FTipoSI = c.stored;
        EXPECT_EQ(p.TipoSI(), c.tipoSI) << "'" << c.stored << "'";
    }

    struct Sentido {
        std::string stored;
        std::string code;
    };
    for (const Sentido& c :
         {Sentido{"Ida", "1"}, Sentido{"IDA", "1"}, Sentido{"ida", "1"}, Sentido{"Volta", "2"},
          Sentido{"", "2"}, Sentido{" Ida", "2"}, Sentido{"1", "2"}}) {
        uCLPassagem::TPassagem p;
        p.FViagem_Sentido = c.stored;
        EXPECT_EQ(p.Viagem_Sentido(), c.code) << "'" << c.stored << "'";
    }

    // The wire keeps the text as written; only reading it turns it into a code.
    uCLPassagem::TPassagem p;
    p.FViagem_Sentido = "Ida";
    json::value j = TransferToJson(p);
    EXPECT_EQ(j.at("fields").at("FViagem_Sentido"), json::value("Ida"));
    uCLPassagem::TPassagem back;
    TransferFromJson(j, back);
    EXPECT_EQ(back.FViagem_Sentido, "Ida");
    EXPECT_EQ(back.Viagem_Sentido(), "1");
}

TEST(TransferTypes1, DiscountRuleLimparMeansFullFareWithoutDiscount) {
    TKaDescontoRegra r;
    r.Id = 9;
    r.Descricao = "Idoso 50%";
    r.Percentagem = Currency(50);
    r.TipoTarifa = "Parcial";
    r.MsgPassagem = "Desconto idoso";
    r.MsgVigencia = "até 31/12";
    r.ValorCheio = Currency(100);
    r.ValorLiquido = Currency(50);
    r.ValorTarifa = Currency(50);
    r.Limpar();
    TKaDescontoRegra expected;
    expected.TipoTarifa = "Cheia";
    EXPECT_THAT(Differences(TransferToJson(r), TransferToJson(expected)), IsEmpty());
}

// Limpar empties what the holder nests and leaves its own values alone; the session a
// caller put in was copied, so the caller's own object is untouched.
template <class T>
void ExpectLimparEmptiesNested(const std::string& name) {
    SCOPED_TRACE(name);
    TSessao callerSession;
    callerSession.Usuario_Id = 12;
    T t;
    t.AdicionalLista.Add().FId = 1;
    t.DescontoAutorizado.Bilhete_Codigo = "000123";
    t.DescontoProgressivo.DesctoEfetivo.TipoTarifa = "Promocional";
    t.Tarifa = Currency(80);
    if constexpr (requires { t.Sessao; }) {
        t.Sessao = callerSession;
        t.Efetivo.Id = 4;
        t.TarifaCalculada.TarifaGravar = Currency(70);
    } else {
        t.DescontoBusca.Efetivo.Id = 4;
        t.DescontoBusca.Bilhete.Numero = 123;
    }
    t.Limpar();
    T expected;
    expected.Tarifa = Currency(80);
    EXPECT_THAT(Differences(TransferToJson(t), TransferToJson(expected)), IsEmpty());
    EXPECT_EQ(callerSession.Usuario_Id, 12);
}

TEST(TransferTypes1, FareLimparEmptiesNestedObjectsOnly) {
    ExpectLimparEmptiesNested<TTarifaV1>("TTarifaV1");
    ExpectLimparEmptiesNested<TTarifaV2>("TTarifaV2");
    ExpectLimparEmptiesNested<TTarifaDesconto>("TTarifaDesconto");
    ExpectLimparEmptiesNested<TTarifaDesconto_v2>("TTarifaDesconto_v2");
}

TEST(TransferTypes1, FareLookUpRecordTakesAdditionalItemsInListOrder) {
    auto lista = [](int n) {
        ObjectList<TTarifaAdicional> l;
        for (int i = 1; i <= n; ++i) {
            auto& a = l.Add();
            a.FId = 100 + i;
            a.FValor = Currency::FromPlainString(std::to_string(i) + ".5");
        }
        return l;
    };
    TBuscaTarifaDesconto r;
    r.PreencherAdicionais(lista(3));
    EXPECT_THAT(r.AdicionalListaId, ElementsAre(101, 102, 103, 0, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_THAT(r.AdicionalListaValor, ElementsAre(1.5, 2.5, 3.5, 0, 0, 0, 0, 0, 0, 0, 0));

    // More than eleven items: the first eleven fit, the rest are left out.
    r.PreencherAdicionais(lista(13));
    EXPECT_EQ(r.AdicionalListaId.back(), 111);
    EXPECT_EQ(r.AdicionalListaValor.back(), 11.5);

    // A shorter list after a longer one leaves no stale entries behind.
    r.PreencherAdicionais(lista(1));
    EXPECT_THAT(r.AdicionalListaId, ElementsAre(101, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
}

}  // namespace
