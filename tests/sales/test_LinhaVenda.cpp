// The sale packet's row as the recording routes read it, and the form key they pad, in
// process: how a column the row needs, one it looks for and one it only tests for read
// when the packet has a value, a NULL or no such column, by the route's text mode; and
// the padded form key every route looks a ticket up by.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Currency.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/db/MemTable.h"
#include "sales/recording/uLinhaVenda.h"

namespace {

using platform::Currency;
using platform::FieldType;

// One packet row holding TarifaGravar = 12.50, Passageiro_Nome = "ANA", VendaCasada = true,
// PasseLivre_Acompanhante and Balsa NULL, and none of the other columns.
void LinhaVendaPacote(platform::MemTable& t) {
    t.AddFieldDef("TarifaGravar", FieldType::Currency);
    t.AddFieldDef("Passageiro_Nome", FieldType::String, 60);
    t.AddFieldDef("VendaCasada", FieldType::Boolean);
    t.AddFieldDef("PasseLivre_Acompanhante", FieldType::Boolean);
    t.AddFieldDef("Balsa", FieldType::Currency);
    t.CreateDataSet();
    t.Append();
    t.FieldByName("TarifaGravar").SetAsCurrency(Currency::FromPlainString("12.50"));
    t.FieldByName("Passageiro_Nome").SetAsString("ANA");
    t.FieldByName("VendaCasada").SetAsBoolean(true);
    t.Post();
}

std::string LinhaVendaTexto(const std::string& v) { return "'" + v + "'"; }
std::string LinhaVendaTexto(bool v) { return v ? "sim" : "não"; }
std::string LinhaVendaTexto(Currency v) { return v.ToPlainString(); }
std::string LinhaVendaTexto(int32_t v) { return std::to_string(v); }
template <class T>
std::string LinhaVendaTexto(const std::optional<T>& v) {
    if (!v) return "ausente";
    return LinhaVendaTexto(*v);
}

struct TCasoLinhaVenda {
    const char* leitura;
    TLinhaVenda::TTextos textos;
    std::function<std::string(const TLinhaVenda&)> ler;
    // The value as text, or the refusal's message.
    std::string esperado;
};

// A needed column refuses a row without it with the packet's own message (the routes'
// answer to such a packet); a looked-for one reads as absent; NULL reads as 0, "" or false
// where the column is needed and as absent where it is looked for.
TEST(LinhaVendaTest, EachReadTreatsValueNullAndMissingColumnAsTheRoutesDo) {
    using T = TLinhaVenda::TTextos;
    const auto l = [](auto f) { return [f](const TLinhaVenda& L) { return LinhaVendaTexto(f(L)); }; };
    const std::vector<TCasoLinhaVenda> casos = {
        {"needed amount", T::Exigidos, l([](auto& L) { return L.TarifaGravar(); }), "12.5"},
        {"needed amount, NULL", T::Exigidos, l([](auto& L) { return L.Balsa(); }), "0"},
        {"needed amount, no column", T::Exigidos, l([](auto& L) { return L.Seguro(); }),
         "Field 'Seguro' not found"},
        {"looked-for amount", T::Exigidos, l([](auto& L) { return L.TarifaGravarSeHouver(); }), "12.5"},
        {"looked-for amount, NULL", T::Exigidos, l([](auto& L) { return L.BalsaSeHouver(); }), "ausente"},
        {"looked-for amount, no column", T::Exigidos, l([](auto& L) { return L.SeguroSeHouver(); }), "ausente"},
        {"filled amount, NULL", T::Exigidos, l([](auto& L) { return L.BalsaPreenchida(); }), "ausente"},
        {"needed text", T::Exigidos, l([](auto& L) { return L.Passageiro_Nome(); }), "'ANA'"},
        {"needed text, no column", T::Exigidos, l([](auto& L) { return L.Passageiro_RG(); }),
         "Field 'Passageiro_RG' not found"},
        {"fast route's text, no column", T::Procurados, l([](auto& L) { return L.Passageiro_RG(); }), "''"},
        {"needed flag", T::Procurados, l([](auto& L) { return L.VendaCasada(); }), "sim"},
        {"needed flag, no column", T::Procurados, l([](auto& L) { return L.VendaEmAberto(); }),
         "Field 'VendaEmAberto' not found"},
        {"looked-for flag, no column", T::Procurados, l([](auto& L) { return L.VendaEmAbertoSeHouver(); }),
         "ausente"},
        {"present flag, NULL", T::Procurados, l([](auto& L) { return L.PasseLivre_Acompanhante(); }), "não"},
        {"needed id, no column", T::Exigidos, l([](auto& L) { return L.Viagem_Id(); }),
         "Field 'Viagem_Id' not found"},
        {"looked-for id, no column", T::Exigidos, l([](auto& L) { return L.CortesiaAutorizacao_Id(); }), "ausente"},
        {"column tested, NULL", T::Exigidos, l([](auto& L) { return L.TemBalsa(); }), "sim"},
        {"column tested, absent", T::Exigidos, l([](auto& L) { return L.TemPedagio(); }), "não"},
    };
    platform::MemTable t;
    LinhaVendaPacote(t);
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.leitura);
        const TLinhaVenda linha(t, caso.textos);
        std::string lido;
        try {
            lido = caso.ler(linha);
        } catch (const std::exception& e) {
            lido = platform::MessageOf(e);
        }
        EXPECT_EQ(lido, caso.esperado);
    }
}

// The padded key is what the ticket row holds: a key padded otherwise finds no ticket (or
// another form's).
TEST(LinhaVendaTest, FormKeyIsPaddedAsTheTicketRowHoldsIt) {
    struct TCaso {
        std::string modelo, serie, numero;
        std::string modelo10, serie5, numero10;
    };
    const std::vector<TCaso> casos = {
        {"BPE", "1", "123", "       BPE", "    1", "0000000123"},
        {"  BPe ", " 001 ", " 42 ", "       BPe", "  001", "0000000042"},
        {"VOUCHER", "", "0000000123", "   VOUCHER", "     ", "0000000123"},
        // Longer than the column: the model and series keep their first characters; a
        // number is kept whole, so the database refuses it instead of a cut number naming
        // another form.
        {"MODELOLONGO1", "SERIE6", "12345678901", "MODELOLONG", "SERIE", "12345678901"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.modelo + "/" + c.serie + "/" + c.numero);
        EXPECT_EQ(chaveformulario::Modelo(c.modelo), c.modelo10);
        EXPECT_EQ(chaveformulario::Serie(c.serie), c.serie5);
        EXPECT_EQ(chaveformulario::Numero(c.numero), c.numero10);
    }
}

}  // namespace
