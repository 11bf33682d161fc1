// The schedule lists of the demo days, whole: every packet the lists answer for the seed
// data's routes on its demo days is compared row by row and column by column with the
// packet saved in tests/schedules/fixtures/lista, so that a change to how the rows are
// looked up cannot change what they say. VELUMAR_SALVAR_LISTAS=1 writes the fixtures
// from the current answers instead (only when the answers are meant to change).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/HorariosTeste.h"
#include "ModuloTeste.h"
#include "support/TarifasTeste.h"
#include "platform/core/DateTime.h"

namespace {

using namespace horariostest;

struct Pedido {
    const char* nome;  // the fixture's file
    const char* origem;
    const char* destino;
    const char* embarque;
    const char* desembarque;
    int dia;           // of June 2027
    bool v3;           // CarregarHorariosParam_v3 instead of CarregarHorariosParam
};

// Both directions of the demo line, a stretch inside it, a boarding stop apart from the
// origin, and the two-leg connection, on the demo day and the next.
const Pedido kPedidos[] = {
    {"0001_0200_15", "0001", "0200", "0001", "0200", 15, false},
    {"0200_0001_15", "0200", "0001", "0200", "0001", 15, false},
    {"0045_0120_15", "0045", "0120", "0045", "0120", 15, false},
    {"0001_0200_via_0045_15", "0001", "0200", "0045", "0200", 15, false},
    {"0001_0300_15", "0001", "0300", "0001", "0300", 15, false},
    {"0001_0200_16", "0001", "0200", "0001", "0200", 16, false},
    {"0001_0300_16", "0001", "0300", "0001", "0300", 16, false},
    {"v3_0001_0200_15", "0001", "0200", "0001", "0200", 15, true},
    {"v3_0200_0001_15", "0200", "0001", "0200", "0001", 15, true},
    {"v3_0001_0300_15", "0001", "0300", "0001", "0300", 15, true},
};

std::string Arquivo(const Pedido& p) {
    return std::string(VELUMAR_LISTAS_DIR) + "/" + p.nome + ".xml";
}

class ListaDemoTest : public ModuloTest {
protected:
    ListaDemoTest() {
        Operador.Usuario_Id = 3002;
        Operador.Usuario_Login = "admin";
    }
    // The packet's XML, or empty when the list answered nothing.
    std::string Listar(const Pedido& p) {
        const platform::TDateTime dia = platform::EncodeDate(2027, 6, p.dia);
        json::value r;
        if (p.v3) {
            char data[32];
            std::snprintf(data, sizeof data, "2027-06-%02dT00:00:00", p.dia);
            r = Pdv.Call("TSMHorarios", "CarregarHorariosParam_v3",
                         {p.origem, p.destino, p.embarque, p.desembarque, data, "0001", 0, 3002, true, false, "",
                          "", "1899-12-30T00:00:00"})
                    .Result;
        } else {
            json::object sessao = {{"type", "uTipo.TSessao"},
                                   {"id", 2},
                                   {"fields",
                                    {{"Usuario_Id", 3002}, {"Seccionamento_Id", 1}, {"Seccionamento_Codigo", "0001"}}}};
            json::object pedido = {{"type", "uTipo.TConsHorarioParam"},
                                   {"id", 1},
                                   {"fields",
                                    {{"FOrigem", p.origem},
                                     {"FDestino", p.destino},
                                     {"FEmbarque", p.embarque},
                                     {"FDesembarque", p.desembarque},
                                     {"FDataViagem", dia.Value},
                                     {"FSessao", sessao},
                                     {"FMostrarTarifa", true}}}};
            r = Pdv.Call("TSMHorarios", "CarregarHorariosParam", {pedido}).Result;
        }
        if (NaoAtribuido(r)) return {};
        return PacoteDe(r)->ToXml();
    }
};

std::string Texto(const platform::Variant& v) {
    if (v.IsUnassigned()) return "(não atribuído)";
    if (v.IsNull()) return "(nulo)";
    return v.AsString();
}

TEST_F(ListaDemoTest, DemoDaysAnswerTheSavedPacketsCellByCell) {
    const bool salvar = std::getenv("VELUMAR_SALVAR_LISTAS") && *std::getenv("VELUMAR_SALVAR_LISTAS") == '1';
    for (const Pedido& pedido : kPedidos) {
        SCOPED_TRACE(pedido.nome);
        const std::string xml = Listar(pedido);
        if (salvar) {
            std::ofstream(Arquivo(pedido), std::ios::binary) << xml;
            continue;
        }
        std::ifstream in(Arquivo(pedido), std::ios::binary);
        ASSERT_TRUE(in) << "sem o pacote salvo " << Arquivo(pedido);
        std::stringstream salvo;
        salvo << in.rdbuf();
        if (salvo.str().empty() || xml.empty()) {
            EXPECT_EQ(salvo.str().empty(), xml.empty()) << "uma das listas não respondeu";
            continue;
        }
        const auto antes = platform::DataPacket::FromXml(salvo.str());
        const auto agora = platform::DataPacket::FromXml(xml);
        ASSERT_EQ(Colunas(*antes), Colunas(*agora));
        for (size_t c = 0; c < antes->FieldCount(); ++c) {
            EXPECT_EQ(antes->Fields()[c].Type, agora->Fields()[c].Type) << antes->Fields()[c].Name;
            EXPECT_EQ(antes->Fields()[c].Size, agora->Fields()[c].Size) << antes->Fields()[c].Name;
        }
        ASSERT_EQ(antes->RowCount(), agora->RowCount());
        EXPECT_GT(antes->RowCount(), 0u);
        for (size_t r = 0; r < antes->RowCount(); ++r)
            for (size_t c = 0; c < antes->FieldCount(); ++c)
                EXPECT_EQ(Texto(antes->Value(r, c)), Texto(agora->Value(r, c)))
                    << "linha " << r << ", coluna " << antes->Fields()[c].Name;
        // Nothing the cells do not show either (order of rows, row states, packet form).
        EXPECT_EQ(salvo.str(), xml);
    }
}

}  // namespace
