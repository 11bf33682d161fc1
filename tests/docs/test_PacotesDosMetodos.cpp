// The published methods that take a data packet and that no other test sends one to, each
// sent one over TCP, so that the recording of the columns a method reads
// (platform/db/ColunasLidas.h, under scripts/test) lists them in docs/methods.md's "Packet
// columns": the catalogue refuses a `Variant` parameter that list does not name.
// - A method that reads the packet gets one row of the columns it reads, naming rows that make
//   it stop after reading them without writing: an id no row has, a sale without items, a
//   cancelled ticket.
// - A `var` packet the method only writes is sent anyway: the call must answer and send back
//   its own packet, so the list's "none" for it is what the method did, not a refusal
//   before it got there. The refund rows are refused for their ticket: their cash-back packet
//   is one the code never reads (it is overwritten first, or not even named).
// - Rows marked as text send the packet as its XML in a string, as older clients do.
#include <set>
#include <string>
#include <vector>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "ExemplosDocumento.h"
#include "platform/db/ColunasLidas.h"
#include "platform/packet/DataPacket.h"
#include "support/HostTestServer.h"
#include "support/RpcClient.h"

namespace {

namespace json = boost::json;

// The demo operator "admin" at agency 0001, as the login would bind it.
constexpr const char* kSessao =
    R"({"type":"uTipo.TSessao","fields":{"Usuario_Id":3002,"Seccionamento_Id":1,"Seccionamento_Codigo":"0001"}})";

struct PacoteEnviado {
    const char* Classe;
    const char* Metodo;
    // The call's parameters as JSON; a string "$Name" is the packet sent in parameter Name,
    // "$Sessao" the operator's session object.
    const char* Parametros;
    // The packet's columns and values (one row); an integer makes an integer column.
    const char* Linha;
    // "" when the call must answer; else a part of the refusal it must give.
    const char* Recusa;
    bool ComoTexto = false;
};

// Demo data the rows name: trip 4601 of schedule 4601 on 2030-09-16 (db/seed/99_balcao.sql),
// connection 4001 from 0001 to 0300 (40_horarios.sql), ALP 65001 (65_alp_atendimento.sql).
const PacoteEnviado kPacotes[] = {
    {"TSMAlp", "CarregarAtendimentoAlp", R"([65001, 0, false, "$Passagem", "$Reserva"])", R"({"Id": 65001})", ""},
    // An entry no demo row has: refused as naming nothing, once its id was read.
    {"TSMCarroTransito", "ExcluirDigitacao", R"(["$cds"])", R"({"Id": 2000000000})",
     "Digitação do carro em trânsito não encontrada: 2000000000."},
    {"TSMCarroTransito", "ExcluirDigitacao", R"(["$cds"])", R"({"Id": 2000000000})",
     "Digitação do carro em trânsito não encontrada: 2000000000.", true},
    {"TSMCashBack", "EstornarCreditoDigitalCashBack", R"(["$cdsCashback", true, 1, 3002])",
     R"({"Venda_Id": 2000000000})", ""},
    {"TSMCashBack", "EstornarCreditoDigitalCashBack", R"(["$cdsCashback", true, 1, 3002])",
     R"({"Venda_Id": 2000000000})", "", true},
    {"TSMDevolucao", "VerificarPassagemV1",
     R"(["00001", "BPE", "1", "2000000000", true, true, 0, 0, 0, "$Sessao", "$cdsCashback", false])",
     R"({"Venda_Id": 2000000000})", "Passagem não encontrada ou indisponível no sistema."},
    {"TSMDevolucao", "VerificarPassagem",
     R"(["00001", "BPE", "1", "2000000000", true, true, 0, 0, 0, "$Sessao", "$cdsCashback"])",
     R"({"Venda_Id": 2000000000})", "Passagem não encontrada ou indisponível no sistema."},
    // The cashback packet of a refund is not read at all; without `cdsDados` there is
    // nothing to refund.
    {"TSMDevolucao", "ConfirmarDevolucaoPassagemV4",
     R"([null, "$cdsCashback", "$Sessao", {"type": "uTipo.TDevolucaoPassagemV2", "fields": {"AgenciaEmitente_Id": 1}},
         {}])",
     R"({"Venda_Id": 2000000000})", "Não existe passagem a ser devolvida!"},
    {"TSMDevolucao", "ConfirmarDevolucaoPassagemV3",
     R"([null, "$cdsCashback", "$Sessao", {"type": "uTipo.TDevolucaoPassagemV2", "fields": {"AgenciaEmitente_Id": 1}}])",
     R"({"Venda_Id": 2000000000})", "Não existe passagem a ser devolvida!"},
    {"TSMHorarios", "CarregarMapaPoltrona",
     R"(["$pcds1", "$pcds2", "$pcdsMarcacao", "$pcdsSituacao", 4601, 4601, "2030-09-16T00:00:00", "0001", "0120",
         "0001", 0, 0, ""])",
     R"({"Poltrona": 1})", ""},
    {"TSMHorarios", "CarregarMapaPoltronaNew",
     R"(["$pcds1", "$pcds2", "$pcdsMarcacao", "$pcdsSituacao", 4601, 4601, "2030-09-16T00:00:00", "0001", "0120",
         "0001", 0, 0, ""])",
     R"({"Poltrona": 1})", ""},
    {"TSMHorarios", "CarregarMapaPoltronaPrecificacao",
     R"(["$pcds1", "$pcds2", "$pcdsMarcacao", "$pcdsSituacao", "$pcdsEspaco", 4601, 4601, "2030-09-16T00:00:00",
         "0001", "0120", "0001", 0, 0, ""])",
     R"({"Poltrona": 1})", ""},
    {"TSMHorarios", "CarregarMapaPoltronaPrecificacao_v2",
     R"(["$pcds1", "$pcds2", "$pcdsMarcacao", "$pcdsSituacao", "$pcdsEspaco", 4601, 4601, "2030-09-16T00:00:00",
         "2030-09-16T00:00:00", "0001", "0120", "0001", 0, 0, ""])",
     R"({"Poltrona": 1})", ""},
    {"TSMHorarios", "CarregarMapaPoltronaOperacaoSimultanea",
     R"(["$pcds1", "$pcds2", "$pcdsMarcacao", "$pcdsSituacao", "$pcdsEspaco", 4601, 4601, "2030-09-16T00:00:00",
         "2030-09-16T00:00:00", "0001", "0120", "0001", false, 0, 0, ""])",
     R"({"Poltrona": 1})", ""},
    {"TSMHorarios", "CarregarMapaPoltrona_V2",
     R"(["$pcds1", "$pcds2", "$pcdsMarcacao", "$pcdsSituacao", 4601, 4601, "2030-09-16T00:00:00", "0001", "0120",
         "0001", 0, 0, "", "$pcdsMarcada"])",
     R"({"Poltrona": 1})", ""},
    {"TSMHorarios", "CarregarHorariosConexao", R"(["4001", "0001", "0300", "", "", "0001", "$Totalizacao"])",
     R"({"Receita": 1})", ""},
    {"TSMHorarios", "CarregarHorariosConexao_V2", R"(["4001", "0001", "0300", "", "", "$Sessao", "$Totalizacao"])",
     R"({"Receita": 1})", ""},
    {"TSMPrincipal", "VerificaLoginNew2", R"(["admin", "velumar", "$Sessao"])", R"({"Usuario_Id": 3002})", ""},
    {"TSMPrincipal", "VerificaLoginNew3", R"(["admin", "velumar", "1.0.0.0", "$Sessao"])", R"({"Usuario_Id": 3002})",
     ""},
    {"TSMPrincipal", "VerificaLoginTerminalSeccionamento",
     R"(["admin", "velumar", "1.0.0.0", "CAIXA-01", "DEMO-0001", "$Sessao"])", R"({"Usuario_Id": 3002})", ""},
    // The cancelled fiscal-printer ticket of demo sale 57004 (57_cancelamento.sql): its
    // printer columns are read before the ticket's state refuses it.
    {"TSMVendas", "ConfirmarValidarVenda", R"(["$Passagem", 57004, "", "$Sessao", 0, {}])",
     R"({"Bilhete_Empresa": "00001", "Bilhete_Modelo": "ECF", "Bilhete_Serie": "1", "Bilhete_Numero": "57012",
         "VendaItem_Id": 57012, "PDV": 1, "Seccionamento_Origem": "0001"})",
     "Item da venda cancelado ou substituído."},
};

// One row with the columns and values of `linha`.
std::string PacoteXml(const json::object& linha) {
    std::vector<platform::PacketField> campos;
    std::vector<platform::Variant> valores;
    for (const auto& [nome, valor] : linha) {
        platform::PacketField f;
        f.Name = std::string(nome);
        if (valor.is_int64()) {
            f.Type = platform::FieldType::Integer;
            valores.emplace_back(valor.as_int64());
        } else {
            f.Type = platform::FieldType::String;
            f.Size = 60;
            valores.emplace_back(std::string(valor.as_string()));
        }
        campos.push_back(std::move(f));
    }
    platform::DataPacket p(std::move(campos));
    p.AppendRow(std::move(valores));
    return p.ToXml();
}

class PacotesDosMetodos : public docs::ServidorDoDocumento {};

TEST_F(PacotesDosMetodos, CadaMetodoRecebeUmPacote) {
    platform::rpc::Principal operador;
    operador.Usuario_Id = 3002;
    operador.Usuario_Login = "admin";
    operador.Seccionamento_Id = 1;
    operador.Seccionamento_Codigo = "0001";
    operador.Terminal_Id = 1;
    for (const PacoteEnviado& e : kPacotes) {
        SCOPED_TRACE(std::string(e.Classe) + "." + e.Metodo + (e.ComoTexto ? " (texto)" : ""));
        const std::string xml = PacoteXml(json::parse(e.Linha).as_object());
        const json::value pacote = e.ComoTexto ? json::value(json::string(xml)) : json::value{{"packet", xml}};
        json::array parametros = json::parse(e.Parametros).as_array();
        std::set<std::string> enviados;
        for (json::value& p : parametros) {
            if (!p.is_string() || !p.as_string().starts_with("$")) continue;
            const std::string nome(p.as_string().subview(1));
            if (nome == "Sessao" && e.Classe != std::string("TSMPrincipal")) {
                p = json::parse(kSessao);
            } else {
                p = pacote;
                enviados.insert(nome);
            }
        }
        velumar::test::RpcClient cliente;
        cliente.Open("127.0.0.1", servidor->PortaTCPEscuta());
        cliente.Connect(velumar::test::RpcClient::TerminalProperties("1"));
        ASSERT_TRUE(velumar::test::VincularPrincipal(*servidor, cliente, operador));
        std::string recusa;
        json::value resposta;
        try {
            const velumar::test::RpcReply r = cliente.Call(e.Classe, e.Metodo, parametros);
            resposta = json::object{{"result", r.Result}, {"out", r.Out}};
        } catch (const velumar::test::RpcError& erro) {
            recusa = erro.Message;
        }
        cliente.Close();
        if (*e.Recusa) {
            EXPECT_NE(recusa.find(e.Recusa), std::string::npos) << recusa;
        } else {
            EXPECT_EQ(recusa, "");
            // Every packet sent in a var parameter comes back as the method's own.
            EXPECT_EQ(json::serialize(resposta).find(json::serialize(json::value(json::string(xml)))), std::string::npos)
                << "o método devolveu o pacote enviado sem o trocar: " << json::serialize(resposta);
        }
        if (platform::colunas::Ativo()) {
            const std::vector<std::string> gravadas = platform::colunas::Registradas();
            for (const std::string& nome : enviados) {
                const std::string inicio = std::string(e.Classe) + "." + e.Metodo + "\t" + nome + "\t";
                bool gravado = false;
                for (const std::string& l : gravadas) gravado = gravado || l.starts_with(inicio);
                EXPECT_TRUE(gravado) << "a gravação não viu o pacote de " << inicio;
            }
        }
    }
}

}  // namespace
