// The trip statistics and the trip's passenger and parcel lists over TCP against the
// private database. The world: line R691 of company 06921 runs E691 -> E692 -> E693 -> E694
// (positions 1, 6, 11, 16 on its route; E694 lies in another state than the others, E699 is
// off the route); trip 69201 leaves E691 on 10/03/2032 at 09:00. Its tickets, sold in one
// confirmed sale unless said:
//   seat 03  E691 -> E694  fare 100 + 2,50 insurance
//   seat 05  E692 -> E694
//   seat 07  E691 -> E693  and a lap child on the same seat
//   seat 12  E692 -> E694  disability pass with a phone
//   seat 14  E693 -> E694  disability pass of a companion
//   seat 30  E691 -> E692  not in any sale
//   seat 20  reservation whose boarding is still ahead, seat 21 one long past
// Parcels on the trip: E691 -> E694, E693 -> E694, E691 -> E693, E691 -> E692.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/DateTime.h"
#include "platform/packet/DataPacket.h"
#include "support/HostTestServer.h"

namespace {

namespace json = boost::json;
using velumar::test::PacoteDe;

const double kDataViagem = platform::EncodeDate(2032, 3, 10).Value;

void GarantirMundoRelatorio(platform::Connection& db) {
    static const std::vector<std::string> sql = {
        "INSERT IGNORE INTO VRK.Uf (Id, Sigla, Nome) VALUES (69201, 'XA', 'Estado A'), (69202, 'XB', 'Estado B')",
        "INSERT IGNORE INTO VRK.Localidade (Id, Nome, Uf_Id) VALUES (69201, 'Cidade A', 69201), (69202, 'Cidade B', "
        "69202)",
        "INSERT IGNORE INTO VRK.Seccionamento (Id, Codigo, Nome, Localidade_Id) VALUES (69201, 'E691', 'Rel Um', "
        "69201), (69202, 'E692', 'Rel Dois', 69201), (69203, 'E693', 'Rel Três', 69201), (69204, 'E694', 'Rel "
        "Quatro', 69202), (69209, 'E699', 'Rel Fora', 69201)",
        "INSERT IGNORE INTO VRK.Pessoa (Id, Nome, NomeUsual, Tipo) VALUES (69201, 'Viação Relatório', 'Relatório', "
        "'Juridica'), (69202, 'Remetente Rel', 'Rem', 'Fisica')",
        "INSERT IGNORE INTO VRK.PessoaEmpresa (Id, Codigo, Nome, Pessoa_Id) VALUES (69201, '06921', 'Viação "
        "Relatório', 69201)",
        "INSERT IGNORE INTO VRK.PessoaFisica (Id, Pessoa_Id, CPF) VALUES (69202, 69202, '11122233396')",
        "INSERT IGNORE INTO VRK.Linha (Id, Codigo, Pessoa_Id, SeccionamentoOrigem_Id, SeccionamentoDestino_Id) "
        "VALUES (69201, 'R691', 69201, 69201, 69204)",
        "INSERT IGNORE INTO VRK.Horario (Id, Linha_Id, Sentido, HoraSaida, HoraSaidaRef) VALUES (69201, 69201, "
        "'Ida', '09:00:00', '09:00:00')",
        "INSERT IGNORE INTO VRK.ItinerarioLinhaRota (Id, Linha_Id, Rota_Id) VALUES (69201, 69201, 69201)",
        "INSERT IGNORE INTO VRK.ComplementoRota (Id, Rota_Id, Seccionamento_Id) VALUES (69201, 69201, 69201), "
        "(69202, 69201, 69202), (69203, 69201, 69203), (69204, 69201, 69204)",
        "INSERT IGNORE INTO VRK.LinhaKmTempo (Id, ItinerarioLinhaRota_Id, ComplementoRota_Id, Sentido, KmPercurso) "
        "VALUES (69201, 69201, 69201, 'Ida', 0), (69202, 69201, 69202, 'Ida', 50), (69203, 69201, 69203, 'Ida', "
        "90), (69204, 69201, 69204, 'Ida', 150)",
        "INSERT IGNORE INTO VRK.Viagem (Id, Horario_Id, DataSaida, HoraSaida) VALUES (69201, 69201, '2032-03-10', "
        "'09:00:00')",
        "INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Modelo, Serie, Bilhete, Empresa, CodLin, Linha, Sentido, "
        "Saida, HorInic, Viagem, HorPart, SitBilh, Poltrona, TipoBilh, CodOrig, CodDes, CodEmb, Desemb, CodAgExt, "
        "NomePass, Tarifa, Seguro, Fone, MotViag, NumDoc, OrgExp) VALUES "
        "(69201, '06921', 'BPE', '1', '0000069201', '06921', 'R691', 'R691', '1', '2032-03-10', '09:00:00', "
        "'2032-03-10', '09:00:00', 'N', '03', '01', 'E691', 'E694', 'E691', 'E694', 'E691', 'Ana', 100, 2.5, NULL, "
        "NULL, '123', 'SSP'), "
        "(69202, '06921', 'BPE', '1', '0000069202', '06921', 'R691', 'R691', '1', '2032-03-10', '09:00:00', "
        "'2032-03-10', '10:00:00', 'N', '05', '01', 'E692', 'E694', 'E692', 'E694', 'E692', 'Beto', 50, 0, NULL, "
        "NULL, NULL, NULL), "
        "(69203, '06921', 'BPE', '1', '0000069203', '06921', 'R691', 'R691', '1', '2032-03-10', '09:00:00', "
        "'2032-03-10', '09:00:00', 'N', '07', '01', 'E691', 'E693', 'E691', 'E693', 'E691', 'Bia', 80, 0, NULL, "
        "NULL, NULL, NULL), "
        "(69204, '06921', 'BPE', '1', '0000069204', '06921', 'R691', 'R691', '1', '2032-03-10', '09:00:00', "
        "'2032-03-10', '09:00:00', 'N', '07', '08', 'E691', 'E693', 'E691', 'E693', 'E691', 'Caio', 0, 0, NULL, "
        "NULL, NULL, NULL), "
        "(69205, '06921', 'BPE', '1', '0000069205', '06921', 'R691', 'R691', '1', '2032-03-10', '09:00:00', "
        "'2032-03-10', '10:00:00', 'N', '12', '06', 'E692', 'E694', 'E692', 'E694', 'E692', 'Davi', 0, 0, '3333', "
        "NULL, NULL, NULL), "
        "(69206, '06921', 'BPE', '1', '0000069206', '06921', 'R691', 'R691', '1', '2032-03-10', '09:00:00', "
        "'2032-03-10', '11:00:00', 'N', '14', '06', 'E693', 'E694', 'E693', 'E694', 'E693', 'Eva', 0, 0, NULL, "
        "5003, NULL, NULL), "
        "(69207, '06921', 'BPE', '1', '0000069207', '06921', 'R691', 'R691', '1', '2032-03-10', '09:00:00', "
        "'2032-03-10', '09:00:00', 'N', '30', '01', 'E691', 'E692', 'E691', 'E692', 'E691', 'Fabio', 10, 0, NULL, "
        "NULL, NULL, NULL), "
        "(69208, '06921', 'RESERVA', '1', '0000069208', '06921', 'R691', 'R691', '1', '2032-03-10', '09:00:00', "
        "'2032-03-10', '09:00:00', 'N', '20', '04', 'E691', 'E694', 'E691', 'E694', 'E691', 'Gil', 0, 0, NULL, "
        "NULL, NULL, NULL), "
        "(69209, '06921', 'RESERVA', '1', '0000069209', '06921', 'R691', 'R691', '1', '2032-03-10', '09:00:00', "
        "'2020-01-01', '09:00:00', 'N', '21', '04', 'E691', 'E694', 'E691', 'E694', 'E691', 'Hugo', 0, 0, NULL, "
        "NULL, NULL, NULL)",
        "INSERT IGNORE INTO VRK.Venda (Id, Confirmada) VALUES (69201, 1)",
        "INSERT IGNORE INTO VRK.VendaItemBPE (Id, Venda_Id, MSGPA50_Id) VALUES (69201, 69201, 69201), (69202, 69201, "
        "69202), (69203, 69201, 69203), (69204, 69201, 69204), (69205, 69201, 69205), (69206, 69201, 69206), "
        "(69208, 69201, 69208), (69209, 69201, 69209)",
        "INSERT IGNORE INTO VRK.Encomenda (Id, DataRegistro, HoraRegistro, Seccionamento_Id_AgenciaEmitente, "
        "Pessoa_Id_AgenteEmitente, Pessoa_Id_Remetente, Pessoa_Nome_Destinatario, Confirmada) VALUES "
        "(69201, '2032-03-09', '08:00:00', 69201, 69202, 69202, 'Dest Um', 1), (69202, '2032-03-09', '08:00:00', "
        "69201, 69202, 69202, 'Dest Dois', 1), (69203, '2032-03-09', '08:00:00', 69201, 69202, 69202, 'Dest Tres', "
        "1), (69204, '2032-03-09', '08:00:00', 69201, 69202, 69202, 'Dest Quatro', 1)",
        "INSERT IGNORE INTO VRK.EncomendaExpedicao (Id, Encomenda_Id, Viagem_Id, Seccionamento_Id_Inicial, "
        "Seccionamento_Id_Final) VALUES (69201, 69201, 69201, 69201, 69204), (69202, 69202, 69201, 69203, 69204), "
        "(69203, 69203, 69201, 69201, 69203), (69204, 69204, 69201, 69201, 69202)",
        // Agents of E691 and of E695 (two hours behind the database's clock) who administer
        // nothing.
        "INSERT IGNORE INTO VRK.Localidade (Id, Nome, Uf_Id, FusoHorario) VALUES (69203, 'Cidade C', 69201, -120)",
        "INSERT IGNORE INTO VRK.Seccionamento (Id, Codigo, Nome, Localidade_Id) VALUES (69205, 'E695', 'Rel Cinco', "
        "69203)",
        "INSERT IGNORE INTO VRK.Usuarios (IdUser, Login, Nome, Seccionamento_Id) VALUES (69201, 'agente691rel', "
        "'Agente Rel', 69201), (69202, 'agente695rel', 'Agente Rel Cinco', 69205)",
        // Line R692: run by 06921 since the sister company 00002 opened (01/01/2020 in the demo
        // parameters), by 00002 before; one ticket of each company on 01/06/2019 and 01/06/2032.
        "INSERT IGNORE INTO VRK.Linha (Id, Codigo, Pessoa_Id, EmpresaAnterior_Id, SeccionamentoOrigem_Id, "
        "SeccionamentoDestino_Id) VALUES (69202, 'R692', 69201, 2202, 69201, 69204)",
        "INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Modelo, Serie, Bilhete, Empresa, CodLin, Linha, Sentido, "
        "Saida, HorInic, Viagem, HorPart, SitBilh, Poltrona, TipoBilh, CodOrig, CodDes, CodEmb, Desemb, CodAgExt, "
        "NomePass) VALUES "
        "(69230, '06921', 'BPE', '1', '0000069230', '06921', 'R692', 'R692', '1', '2019-06-01', '09:00:00', "
        "'2019-06-01', '09:00:00', 'N', '01', '01', 'E691', 'E694', 'E691', 'E694', 'E691', 'Nova 2019'), "
        "(69231, '00002', 'BPE', '1', '0000069231', '00002', 'R692', 'R692', '1', '2019-06-01', '09:00:00', "
        "'2019-06-01', '09:00:00', 'N', '02', '01', 'E691', 'E694', 'E691', 'E694', 'E691', 'Antiga 2019'), "
        "(69232, '06921', 'BPE', '1', '0000069232', '06921', 'R692', 'R692', '1', '2032-06-01', '09:00:00', "
        "'2032-06-01', '09:00:00', 'N', '01', '01', 'E691', 'E694', 'E691', 'E694', 'E691', 'Nova 2032'), "
        "(69233, '00002', 'BPE', '1', '0000069233', '00002', 'R692', 'R692', '1', '2032-06-01', '09:00:00', "
        "'2032-06-01', '09:00:00', 'N', '02', '01', 'E691', 'E694', 'E691', 'E694', 'E691', 'Antiga 2032')",
    };
    for (const std::string& s : sql) db.ExecSQL(s);
}

class RelatorioViagemTest : public velumar::test::ServidorModuloTest {
protected:
    RelatorioViagemTest() : ServidorModuloTest("TSMAgencia") {}
    void SetUp() override {
        static const std::string pasta = velumar::test::CriarPastaInstancia("agencia");
        (void)pasta;
        ServidorModuloTest::SetUp();
        GarantirMundoRelatorio(*db);
    }
    // A client whose session belongs to an agent of the world.
    void ConectarAgente(velumar::test::RpcClient& c, int32_t usuario, const char* login, int32_t agencia,
                        const char* codigo) {
        platform::rpc::Principal p;
        p.Usuario_Id = usuario;
        p.Usuario_Login = login;
        p.Seccionamento_Id = agencia;
        p.Seccionamento_Codigo = codigo;
        p.Terminal_Id = 1;
        Conectar(c, p);
    }
    // The old list's arguments at E691 for the 09:00 trip; the flags in the method's parameter order.
    static json::array Lista(const std::string& agencia, bool reservas, bool tarifa, int32_t usuarioSecc = 1,
                             const std::string& horario = "09:00") {
        return {agencia, horario, kDataViagem, "R691", 1, "M1", "C1", "MOT1", "Motorista Um", false, false,
                reservas, true, true, tarifa, true, usuarioSecc};
    }
    static json::array ListaNova(bool reservas, bool telefone, bool tipos) {
        return {"E691", "09:00", kDataViagem, "R691", 1, "M1", "C1", "MOT1", "Motorista Um", false, false,
                reservas, true, true, false, telefone, true, false, tipos, 1};
    }
    // Seats of the rows in order, "03" or "03*" for a ticket row.
    static std::vector<std::string> Assentos(const platform::DataPacket& p) {
        std::vector<std::string> r;
        for (size_t i = 0; i < p.RowCount(); ++i)
            r.push_back(p.Value(i, "Poltrona").AsString() + (p.Value(i, "Bilhete").IsEmpty() ? "" : "*"));
        return r;
    }
    static std::vector<std::string> Esperado(std::initializer_list<const char*> ocupadas, int ultimo = 44) {
        std::vector<std::string> r;
        for (int s = 1; s <= ultimo; ++s) {
            char b[4];
            std::snprintf(b, sizeof b, "%02d", s);
            bool vazio = true;
            for (const char* o : ocupadas)
                if (std::string(o).substr(0, 2) == b) {
                    r.push_back(o);
                    vazio = false;
                }
            if (vazio) r.push_back(b);
        }
        return r;
    }
    std::string Campo(const platform::DataPacket& p, const std::string& bilhete, const char* campo) {
        for (size_t i = 0; i < p.RowCount(); ++i)
            if (p.Value(i, "Bilhete").AsString() == bilhete) return p.Value(i, campo).AsString();
        ADD_FAILURE() << "bilhete " << bilhete << " fora da lista";
        return {};
    }
};

TEST_F(RelatorioViagemTest, ListaAntigaUmaLinhaPorPoltronaComAsVazias) {
    auto p = PacoteDe(Chamar("RelatorioListaPassageiros", Lista("E691", false, false)));
    // Both tickets of seat 7 stay and seat 8 follows them; the ticket outside any sale is
    // listed here; reservations only when asked for.
    EXPECT_EQ(Assentos(*p), Esperado({"03*", "05*", "07*", "07*", "12*", "14*", "30*"}));
    const std::string zero = "        0,00";
    EXPECT_EQ(p->Value(0, "Total").AsString(), zero);
    EXPECT_EQ(p->Value(p->RowCount() - 1, "Total").AsString(), zero);
    EXPECT_TRUE(p->Value(1, "Total").IsEmpty());
    // Trailing empty seats carry the driver, leading ones not.
    EXPECT_EQ(p->Value(p->RowCount() - 1, "Motorista_Nome").AsString(), "Motorista Um");
    EXPECT_TRUE(p->Value(0, "Motorista").IsEmpty());

    struct Caso {
        const char* bilhete;
        const char* passageiro;
        const char* obs;
    };
    for (const Caso& c : {Caso{"0000069204", "Caio / CRIANÇA LEI 2521", ""},
                          Caso{"0000069205", "Davi", "3333 Def."},
                          Caso{"0000069206", "Eva", "Acompanhante do Def."}}) {
        EXPECT_EQ(Campo(*p, c.bilhete, "Passageiro"), c.passageiro) << c.bilhete;
        EXPECT_EQ(Campo(*p, c.bilhete, "Obs"), c.obs) << c.bilhete;
    }
    // Names come cut to the field; the old list names the ticket's destination.
    EXPECT_EQ(Campo(*p, "0000069202", "Embarque"), "Rel Dois       ");
    EXPECT_EQ(Campo(*p, "0000069202", "Destino"), "Rel Quatro     ");
    EXPECT_EQ(Campo(*p, "0000069201", "Documento"), "123- SSP");
    EXPECT_EQ(Campo(*p, "0000069201", "Empresa"), "06921");
    EXPECT_EQ(Campo(*p, "0000069201", "DataSaida"), "10/03/2032");

    // With fares: each ticket's fare and insurance, summed into the first and last rows.
    auto t = PacoteDe(Chamar("RelatorioListaPassageiros", Lista("E691", false, true)));
    EXPECT_EQ(Campo(*t, "0000069201", "Obs"), "      102,50");
    EXPECT_EQ(t->Value(0, "Total").AsString(), "      242,50");
}

TEST_F(RelatorioViagemTest, ListaReservasSomenteEnquantoAFrente) {
    // The reservation boarding ahead joins its seat; the one long past is left out.
    auto p = PacoteDe(Chamar("RelatorioListaPassageiros", Lista("E691", true, false)));
    EXPECT_EQ(Assentos(*p), Esperado({"03*", "05*", "07*", "07*", "12*", "14*", "20*", "30*"}));
    auto n = PacoteDe(Chamar("RelatorioListaPassageirosNew", ListaNova(true, false, false)));
    // The new list keeps only tickets of confirmed sales: seat 30 is empty there.
    EXPECT_EQ(Assentos(*n), Esperado({"03*", "05*", "07*", "07*", "12*", "14*", "20*"}));
}

TEST_F(RelatorioViagemTest, ListaNovaTiposETelefone) {
    auto semFone = PacoteDe(Chamar("RelatorioListaPassageirosNew", ListaNova(false, false, false)));
    EXPECT_EQ(Campo(*semFone, "0000069205", "Obs"), "Passe deficiente");
    EXPECT_EQ(Campo(*semFone, "0000069202", "HorarioPart"), "10:00");
    EXPECT_EQ(Campo(*semFone, "0000069202", "Ocupacao"), "0");
    auto comFone = PacoteDe(Chamar("RelatorioListaPassageirosNew", ListaNova(false, true, false)));
    EXPECT_EQ(Campo(*comFone, "0000069205", "Obs"), "3333 Def.");
    // Showing the ticket types replaces the phone and the disability texts.
    auto tipos = PacoteDe(Chamar("RelatorioListaPassageirosNew", ListaNova(false, true, true)));
    EXPECT_EQ(Campo(*tipos, "0000069201", "Obs"), "Normal");
    EXPECT_EQ(Campo(*tipos, "0000069205", "Obs"), "Gratuidade");
}

TEST_F(RelatorioViagemTest, ListaLimitesDaPoltronaFinal) {
    // A trip whose only ticket sits on seat 44 lists 01 to 44 and nothing after.
    db->ExecSQL("INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Modelo, Serie, Bilhete, Empresa, CodLin, Linha, "
                "Sentido, Saida, HorInic, Viagem, HorPart, SitBilh, Poltrona, TipoBilh, CodOrig, CodDes, CodEmb, "
                "Desemb, CodAgExt, NomePass) VALUES (69220, '06921', 'BPE', '1', '0000069220', '06921', 'R691', "
                "'R691', '1', '2032-03-10', '13:00:00', '2032-03-10', '13:00:00', 'N', '44', '01', 'E691', 'E694', "
                "'E691', 'E694', 'E691', 'Ultimo')");
    auto p = PacoteDe(Chamar("RelatorioListaPassageiros", Lista("E691", false, false, 1, "13:00")));
    EXPECT_EQ(Assentos(*p), Esperado({"44*"}));
}

TEST_F(RelatorioViagemTest, ListasRecusas) {
    EXPECT_EQ(Erro("RelatorioListaPassageiros", Lista("E691", false, false, 1, "18:30")),
              "A consulta não retornou dados.");
    EXPECT_NE(Erro("RelatorioListaPassageiros", Lista("E691", false, false, 1, "nove")), "");

    // An agent of E691 prints E691's lists only, as E691.
    velumar::test::RpcClient agente;
    ConectarAgente(agente, 69201, "agente691rel", 69201, "E691");
    EXPECT_EQ(PacoteDe(Chamar(agente, "RelatorioListaPassageiros", Lista("E691", false, false, 69201)).Result)
                  ->RowCount(),
              45u);
    EXPECT_NE(Erro(agente, "RelatorioListaPassageiros", Lista("E692", false, false, 69201)), "");
    EXPECT_NE(Erro(agente, "RelatorioListaPassageiros", Lista("E691", false, false, 69202)), "");
    EXPECT_NE(Erro(agente, "RelatorioEstatisticaEncomendas", {"E692", "R691", "Ida", "09:00", kDataViagem, false}),
              "");
}

TEST_F(RelatorioViagemTest, EstatisticaPassageirosPorDesembarque) {
    // At E692: seats 03, 05 and 12 go on to E694, the two on seat 07 to E693; seat 30 leaves
    // here and seat 14 boards later.
    auto p = PacoteDe(Chamar("RelatorioEstatisticaPassageiros",
                             {"E692", "09:00", "R691", 1, kDataViagem, false, false, true, false}));
    ASSERT_EQ(p->RowCount(), 2u);
    EXPECT_EQ(p->Value(0, "Desemb").AsString(), "E693");
    EXPECT_EQ(p->Value(0, "Poltronas").AsString(), "07,07");
    EXPECT_EQ(p->Value(0, "PosLinha").AsInteger(), 11);
    EXPECT_EQ(p->Value(1, "Desemb").AsString(), "E694");
    EXPECT_EQ(p->Value(1, "Qtd").AsInteger(), 3);
    EXPECT_EQ(p->Value(1, "Poltronas").AsString(), "03,05,12");
    EXPECT_EQ(p->Value(1, "Empresa_Nome").AsString(), "Viação Relatório");
    EXPECT_TRUE(p->Value(0, "SegViag").IsEmpty());
    EXPECT_EQ(p->Value(1, "Embarcaram").AsInteger(), 2);
    EXPECT_EQ(p->Value(1, "Chegaram").AsInteger(), 4);
    EXPECT_EQ(p->Value(1, "Desembarc").AsInteger(), 1);
    EXPECT_EQ(p->Value(1, "Crianca").AsInteger(), 1);
    EXPECT_EQ(p->Value(1, "SegViag").AsInteger(), 5);

    // Trips inside one state drop out of the groups (E691 -> E693), not out of the counts.
    auto e = PacoteDe(Chamar("RelatorioEstatisticaPassageiros",
                             {"E692", "09:00", "R691", 1, kDataViagem, false, false, false, false}));
    ASSERT_EQ(e->RowCount(), 1u);
    EXPECT_EQ(e->Value(0, "Desemb").AsString(), "E694");
    EXPECT_EQ(e->Value(0, "Chegaram").AsInteger(), 4);

    // Where everyone leaves (E694) and off the route (E699) only the counts come back.
    for (const char* agencia : {"E694", "E699"}) {
        auto c = PacoteDe(Chamar("RelatorioEstatisticaPassageiros",
                                 {agencia, "09:00", "R691", 1, kDataViagem, false, false, true, false}));
        ASSERT_EQ(c->RowCount(), 1u) << agencia;
        EXPECT_TRUE(c->Value(0, "Desemb").IsEmpty()) << agencia;
    }
    auto fim = PacoteDe(Chamar("RelatorioEstatisticaPassageiros",
                               {"E694", "09:00", "R691", 1, kDataViagem, false, false, true, false}));
    EXPECT_EQ(fim->Value(0, "Desembarc").AsInteger(), 4);
}

TEST_F(RelatorioViagemTest, EstatisticaReservaPassadaSomenteSePedida) {
    // The 17:00 trip: reservations boarding at E691 on seat 21 long ago and on seat 22 ahead.
    db->ExecSQL("INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Modelo, Serie, Bilhete, Empresa, CodLin, Linha, "
                "Sentido, Saida, HorInic, Viagem, HorPart, SitBilh, Poltrona, TipoBilh, CodOrig, CodDes, CodEmb, "
                "Desemb, CodAgExt, NomePass) VALUES (69250, '06921', 'RESERVA', '1', '0000069250', '06921', 'R691', "
                "'R691', '1', '2032-03-10', '17:00:00', '2020-01-01', '17:00:00', 'N', '21', '01', 'E691', 'E694', "
                "'E691', 'E694', 'E691', 'Passada'), (69251, '06921', 'RESERVA', '1', '0000069251', '06921', 'R691', "
                "'R691', '1', '2032-03-10', '17:00:00', '2032-03-10', '17:00:00', 'N', '22', '01', 'E691', 'E694', "
                "'E691', 'E694', 'E691', 'Adiante')");
    for (const auto& [mostrar, poltronas] : {std::pair{false, "22"}, std::pair{true, "21,22"}}) {
        auto p = PacoteDe(Chamar("RelatorioEstatisticaPassageiros",
                                 {"E691", "17:00", "R691", 1, kDataViagem, false, false, true, mostrar}));
        ASSERT_EQ(p->RowCount(), 1u) << mostrar;
        EXPECT_EQ(p->Value(0, "Poltronas").AsString(), poltronas) << mostrar;
        EXPECT_EQ(p->Value(0, "Embarcaram").AsInteger(), 2) << "every ticket counts";
    }
}

TEST_F(RelatorioViagemTest, EstatisticaEListaDeEncomendas) {
    auto p = PacoteDe(Chamar("RelatorioEstatisticaEncomendas", {"E693", "R691", "Ida", "09:00", kDataViagem, false}));
    ASSERT_EQ(p->RowCount(), 3u);
    EXPECT_EQ(p->Value(0, "Encomendas").AsString(), "69201,69204");
    EXPECT_EQ(p->Value(0, "Embarcaram").AsString(), "1");
    EXPECT_EQ(p->Value(0, "Desembarcaram").AsString(), "1");
    EXPECT_EQ(p->Value(0, "Chega").AsString(), "2");
    EXPECT_EQ(p->Value(0, "Seguem").AsString(), "2");
    EXPECT_EQ(p->Value(1, "Encomenda").AsString(), "69202");
    EXPECT_EQ(p->Value(0, "DestinoEncomenda").AsString(), "E691 - Rel Um X E694 - Rel Quatro");
    EXPECT_EQ(p->Value(0, "Horario").AsString(), "09:00");
    EXPECT_EQ(p->Value(0, "OrigemXDestino").AsString(), "Origem.: Rel Um - Destino: Rel Quatro");
    // Only "Ida" so written is outward; the trip still matches in small letters.
    auto ida = PacoteDe(Chamar("RelatorioEstatisticaEncomendas", {"E693", "R691", "ida", "09:00", kDataViagem, false}));
    EXPECT_EQ(ida->Value(0, "OrigemXDestino").AsString(), "Origem.: Rel Quatro - Destino: Rel Um");

    EXPECT_EQ(Erro("RelatorioEstatisticaEncomendas", {"E699", "R691", "Ida", "09:00", kDataViagem, false}),
              "Nenhum registro encontrado.");
    EXPECT_EQ(Erro("RelatorioEstatisticaEncomendas", {"E693", "R691", "Ida", "10:00", kDataViagem, false}),
              "A consulta não retornou dados.");

    auto l = PacoteDe(Chamar("RelatorioListaEncomendas", {"E691", "R691", "Ida", "09:00", kDataViagem, false}));
    ASSERT_EQ(l->RowCount(), 4u);
    EXPECT_EQ(l->Value(3, "Total").AsString(), "4");
    EXPECT_EQ(l->Value(0, "RemetenteDoc").AsString(), "11122233396");
    EXPECT_EQ(l->Value(0, "DataHora").AsString(), "10/03/2032");
    // The web platform asks the same over REST.
    auto web = Rest("RelatorioListaEncomendas/E691/R691/Ida/09:00/2032-03-10T00:00:00/false");
    ASSERT_EQ(web.Status, 200) << web.Corpo;
    EXPECT_EQ(PacoteDe(json::parse(web.Corpo))->RowCount(), 4u) << web.Corpo;
    // Only the legs that start here.
    auto daqui = PacoteDe(Chamar("RelatorioListaEncomendas", {"E693", "R691", "Ida", "09:00", kDataViagem, true}));
    ASSERT_EQ(daqui->RowCount(), 1u);
    EXPECT_EQ(daqui->Value(0, "Encomenda").AsString(), "69202");
}

TEST_F(RelatorioViagemTest, ListaReservaNaHoraLocalDaAgenciaDoUsuario) {
    // Two reservations of the 15:00 trip seen from E695, whose clock runs two hours behind the
    // database's: one boarding an hour from E695's now, one half an hour ago.
    db->ExecSQL("INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Modelo, Serie, Bilhete, Empresa, CodLin, Linha, "
                "Sentido, Saida, HorInic, SitBilh, Poltrona, TipoBilh, CodOrig, CodDes, CodEmb, Desemb, CodAgExt, "
                "NomePass) VALUES (69240, '06921', 'RESERVA', '1', '0000069240', '06921', 'R691', 'R691', '1', "
                "'2032-03-10', '15:00:00', 'N', '02', '04', 'E691', 'E694', 'E691', 'E694', 'E691', 'Adiante'), "
                "(69241, '06921', 'RESERVA', '1', '0000069241', '06921', 'R691', 'R691', '1', '2032-03-10', "
                "'15:00:00', 'N', '03', '04', 'E691', 'E694', 'E691', 'E694', 'E691', 'Passada')");
    db->ExecSQL("INSERT IGNORE INTO VRK.VendaItemBPE (Id, Venda_Id, MSGPA50_Id) VALUES (69240, 69201, 69240), "
                "(69241, 69201, 69241)");
    db->ExecSQL("UPDATE DaROD.MSGPA50 SET Viagem = DATE_FORMAT(NOW() - INTERVAL IF(Id = 69240, 60, 150) MINUTE, "
                "'%Y-%m-%d'), HorPart = TIME(NOW() - INTERVAL IF(Id = 69240, 60, 150) MINUTE) WHERE Id IN (69240, "
                "69241)");
    velumar::test::RpcClient agente;
    ConectarAgente(agente, 69202, "agente695rel", 69205, "E695");
    json::array args = ListaNova(true, false, false);
    args[0] = "E695";
    args[1] = "15:00";
    args[19] = 69205;
    auto n = PacoteDe(Chamar(agente, "RelatorioListaPassageirosNew", args).Result);
    EXPECT_EQ(Assentos(*n), Esperado({"02*"}));
}

TEST_F(RelatorioViagemTest, EmpresaIrmaAntesDaAbertura) {
    // Before the sister company opened, the statistics are hers and take the tickets of both
    // the line's operators; after it, only the operator's.
    struct Caso {
        double data;
        const char* empresa;
        const char* poltronas;
    };
    for (const Caso& c : {Caso{platform::EncodeDate(2019, 6, 1).Value, "00002", "01,02"},
                          Caso{platform::EncodeDate(2032, 6, 1).Value, "06921", "01"}}) {
        auto e = PacoteDe(
            Chamar("RelatorioEstatisticaPassageiros", {"E691", "09:00", "R692", 1, c.data, false, false, true, false}));
        ASSERT_EQ(e->RowCount(), 1u) << c.empresa;
        EXPECT_EQ(e->Value(0, "Empresa").AsString(), c.empresa);
        EXPECT_EQ(e->Value(0, "Poltronas").AsString(), c.poltronas);
    }
    // The old list keeps to the line's operator whatever the date.
    json::array old = Lista("E691", false, false);
    old[2] = platform::EncodeDate(2019, 6, 1).Value;
    old[3] = "R692";
    auto l = PacoteDe(Chamar("RelatorioListaPassageiros", old));
    EXPECT_EQ(Assentos(*l), Esperado({"01*"}));
}

}  // namespace
