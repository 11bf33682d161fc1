// EncomendasTeste: the world the parcel tests share, inserted with INSERT IGNORE under ids
// from 70100 and never changed: agencies E701 to E705, line E70 with a trip on
// 10/03/2031 whose stretches measure E701-E702 60 km, E702-E703 50, E701-E703 100,
// E701-E704 250 and E701-E705 30; an active promotion stored from E705 to E701 and an
// inactive one from E701 to E702; the itinerary E701-E702 of the line with 60 km of
// road; senders 70101 (no discount), 70102 (a 10 % standing
// discount) and 70104, and the registered recipient 70103. The distance bands are the
// demo's (db/seed/70_encomendas.sql: below 100 km 25.55, below 200 km 40.00). Parcels,
// legs and discounts are each test's own, removed when it ends.
#pragma once

#include <string>
#include <vector>

#include <boost/json.hpp>

#include "parcels/uCLEncomenda.h"
#include "parcels/tbEncomenda.h"
#include "platform/core/DateTime.h"
#include "platform/db/Connection.h"
#include "platform/rpc/Transfer.h"
#include "support/HostTestServer.h"

namespace encomendatest {

namespace json = boost::json;
using velumar::test::PacoteDe;

inline constexpr int32_t kAgenciaOperador = 1;  // the demo agency 0001 of the operator
inline constexpr int32_t kAgente = 3001;        // the demo operator's person
inline constexpr int32_t kUsuario = 3002;       // the demo operator's user
inline constexpr int32_t kE701 = 70101, kE702 = 70102, kE703 = 70103, kE704 = 70104, kE705 = 70105;
inline constexpr int32_t kRemetente = 70101, kRemetenteDesconto = 70102, kDestinatario = 70103,
                         kRemetenteCortesia = 70104;
inline constexpr int32_t kViagem = 70101;
// A trip of its own for the one test that needs to know every parcel riding it.
inline constexpr int32_t kViagemKm = 70106;

inline void GarantirMundo(platform::Connection& db) {
    static const std::vector<std::string> sql = {
        "INSERT IGNORE INTO VRK.Seccionamento (Id, Codigo, Nome) VALUES (70101, 'E701', 'Origem E'),"
        " (70102, 'E702', 'Meio E'), (70103, 'E703', 'Destino E'), (70104, 'E704', 'Longe E'), (70105, 'E705', 'Promo E')",
        "INSERT IGNORE INTO VRK.Linha (Id, Codigo, SeccionamentoOrigem_Id, SeccionamentoDestino_Id) VALUES"
        " (70101, 'E70', 70101, 70104)",
        "INSERT IGNORE INTO VRK.Horario (Id, Linha_Id, HoraSaida) VALUES (70101, 70101, '10:00:00')",
        "INSERT IGNORE INTO VRK.Viagem (Id, Horario_Id, DataSaida, HoraSaida) VALUES (70101, 70101, '2031-03-10', '10:00:00')",
        "INSERT IGNORE INTO VRK.LinhaKmTrecho (Id, Linha_Codigo, Seccionamento_Codigo_Inicial, Seccionamento_Codigo_Final,"
        " Km) VALUES (70101, 'E70', 'E701', 'E702', 60), (70102, 'E70', 'E702', 'E703', 50),"
        " (70103, 'E70', 'E701', 'E703', 100), (70104, 'E70', 'E701', 'E704', 250), (70105, 'E70', 'E701', 'E705', 30)",
        "INSERT IGNORE INTO VRK.EncomendaTarifaPromocional (Id, Seccionamento_Id_Inicial, Seccionamento_Id_Final, Valor,"
        " Ativo) VALUES (70101, 70105, 70101, 12.34, 1), (70102, 70101, 70102, 5.00, 0)",
        "INSERT IGNORE INTO VRK.Pessoa (Id, Nome, NomeUsual, Telefone1, Tipo) VALUES"
        " (70101, 'Paulo Remetente E', 'Paulo', '1130000001', 'Fisica'),"
        " (70102, 'Quésia Remetente E', 'Quésia', '1130000002', 'Fisica'),"
        " (70103, 'Raul Destinatário E', 'Raul', '1130000003', 'Fisica'),"
        " (70104, 'Sara Remetente E', 'Sara', '1130000004', 'Fisica')",
        "INSERT IGNORE INTO VRK.PessoaFisica (Id, Pessoa_Id, CPF) VALUES (70101, 70101, '701.701.701-01'),"
        " (70102, 70102, '222.222.222-22'), (70103, 70103, '333.333.333-33'), (70104, 70104, '444.444.444-44')",
        "INSERT IGNORE INTO VRK.ItinerarioLinha (Id, Linha_Id, SeccionamentoInicial_Id, SeccionamentoFinal_Id) VALUES"
        " (70101, 70101, 70101, 70102)",
        "INSERT IGNORE INTO VRK.KmPisoTrecho (Id, ItinerarioLinha_Id, Km) VALUES (70101, 70101, 60)",
        "INSERT IGNORE INTO VRK.EncomendaClienteDesconto (Id, Pessoa_Id, Percentual) VALUES (70101, 70102, 10)",
        "INSERT IGNORE INTO VRK.Seccionamento (Id, Codigo, Nome) VALUES (70106, 'E706', 'Km A'), (70107, 'E707', 'Km B')",
        "INSERT IGNORE INTO VRK.Linha (Id, Codigo, SeccionamentoOrigem_Id, SeccionamentoDestino_Id) VALUES"
        " (70106, 'E71', 70106, 70107)",
        "INSERT IGNORE INTO VRK.Horario (Id, Linha_Id, HoraSaida) VALUES (70106, 70106, '11:00:00')",
        "INSERT IGNORE INTO VRK.Viagem (Id, Horario_Id, DataSaida, HoraSaida) VALUES (70106, 70106, '2031-03-10', '11:00:00')",
        "INSERT IGNORE INTO VRK.ItinerarioLinha (Id, Linha_Id, SeccionamentoInicial_Id, SeccionamentoFinal_Id) VALUES"
        " (70106, 70106, 70106, 70107)",
        "INSERT IGNORE INTO VRK.KmPisoTrecho (Id, ItinerarioLinha_Id, Km) VALUES (70106, 70106, 60)",
    };
    for (const std::string& s : sql) db.ExecSQL(s);
}

inline const std::string& PastaInstanciaEncomendas() {
    static const std::string pasta = velumar::test::CriarPastaInstancia("encomendas");
    return pasta;
}

// A parcel of the operator's agency and agent, registered on 09/03/2031 at 14:30.
inline TEncomenda NovaEncomenda(int32_t remetente, int32_t destinatario = 0) {
    TEncomenda e;
    e.DataRegistro = platform::EncodeDate(2031, 3, 9);
    e.HoraRegistro = platform::EncodeTime(14, 30, 0);
    e.AgenciaEmitente->Id = kAgenciaOperador;
    e.AgenteEmitente->Id = kAgente;
    e.Remetente->Id = remetente;
    e.Destinatario->Id = destinatario;
    if (destinatario == 0) {
        e.Destinatario_Docto = "RG 123";
        e.Destinatario_Nome = "Livre Destinatário";
        e.Destinatario_Telefone = "1139999999";
    }
    e.ObjetoStr = "Caixa";
    e.ValorDeclarado = platform::Currency(100);
    e.ValorTarifa = platform::Currency(40);
    return e;
}

// A leg as the classic module takes it: the trip and the agencies' codes.
inline json::value Perna(int32_t encomenda, const std::string& inicial, const std::string& final, int32_t id = 0,
                         int32_t viagem = kViagem) {
    TExpedicao x;
    x.Id = id;
    x.Encomenda_Id = encomenda;
    x.Viagem_Id = viagem;
    x.Seccionamento_Inicial->Codigo = inicial;
    x.Seccionamento_Final->Codigo = final;
    return platform::rpc::TransferToJson(x);
}

// Another terminal's client for ErroEm (the fixture's own by default).
struct RpcClientRef {
    velumar::test::RpcClient* c = nullptr;
};

class EncomendasTest : public velumar::test::ServidorModuloTest {
protected:
    EncomendasTest() : ServidorModuloTest("TSMEncomendas") {}
    void SetUp() override {
        PastaInstanciaEncomendas();
        ServidorModuloTest::SetUp();
        GarantirMundo(*db);
    }

    // Registers the parcel through InserirEncomenda and removes it (and what hangs on it)
    // when the test ends.
    int32_t Registrar(const TEncomenda& e) {
        auto r = Pdv.Call(Classe, "InserirEncomenda", {platform::rpc::TransferToJson(e)});
        const int32_t id = int32_t(r.Out.at(0).as_int64());
        Remover(id);
        return id;
    }
    void Remover(int32_t id) {
        const std::string i = std::to_string(id);
        Limpeza.push_back("DELETE FROM VRK.Encomenda WHERE Id = " + i);
        for (const char* t : {"EncomendaExpedicao", "EncomendaDevolucao", "EncomendaMovimento", "EncomendaRetirada",
                              "EncomendaPagamento"})
            Limpeza.push_back(std::string("DELETE FROM VRK.") + t + " WHERE Encomenda_Id = " + i);
    }
    int32_t NovaPerna(int32_t encomenda, const std::string& inicial, const std::string& final,
                      int32_t viagem = kViagem) {
        return int32_t(Chamar("InserirExpedicao", {Perna(encomenda, inicial, final, 0, viagem)}).as_int64());
    }
    // An authorised discount (15 % unless told) for sender 70104 on E701 -> E703.
    int32_t NovoDescontoAutorizado(bool confirmada = true, int percentual = 15, int32_t cliente = kRemetenteCortesia,
                                   int32_t inicial = kE701, int32_t final = kE703) {
        db->ExecSQL("INSERT INTO VRK.EncomendaDescontoAutorizado (Percentual, Pessoa_Id_Cliente, "
                    "Seccionamento_Id_Inicial, Seccionamento_Id_Final, Confirmada) VALUES (" +
                    std::to_string(percentual) + ", " +
                    std::to_string(cliente) + ", " + std::to_string(inicial) + ", " + std::to_string(final) + ", " +
                    (confirmada ? "1" : "0") + ")");
        const int32_t id = int32_t(db->LastInsertId());
        Limpeza.push_back("DELETE FROM VRK.EncomendaDescontoAutorizado WHERE Id = " + std::to_string(id));
        Limpeza.push_back("DELETE FROM VRK.Encomenda WHERE EncomendaDescontoAutorizado_Id = " + std::to_string(id));
        return id;
    }
    std::string Valor(const std::string& sql) {
        platform::Query q(db.get());
        q.SetSQL(sql);
        q.Open();
        if (q.IsEmpty()) return "<nenhuma>";
        return q.Fields(0).IsNull() ? "<null>" : q.Fields(0).AsString();
    }
    // The columns of a row joined by "|", NULL as <null>.
    std::string Linha(const std::string& sql) {
        platform::Query q(db.get());
        q.SetSQL(sql);
        q.Open();
        std::string r;
        for (int i = 0; i < q.FieldCount(); ++i)
            r += (i ? "|" : "") + (q.Fields(i).IsNull() ? std::string("<null>") : q.Fields(i).AsString());
        return r;
    }
    TEncomenda Carregar(int32_t id) {
        TEncomenda e;
        platform::rpc::TransferFromJson(Chamar("CarregarEncomenda", {id}), e);
        return e;
    }
    TCLEncomenda CarregarOO(int32_t id) {
        TCLEncomenda e;
        platform::rpc::TransferFromJson(Pdv.Call("TSMEncomendaOO", "CarregarEncomenda", {id}).Result, e);
        return e;
    }
    std::string ErroEm(const char* classe, const std::string& metodo, json::array args, RpcClientRef cliente = {}) {
        try {
            (cliente.c ? *cliente.c : Pdv).Call(classe, metodo, std::move(args));
        } catch (const velumar::test::RpcError& e) {
            return e.Message;
        }
        return {};
    }
    double Tarifa(const char* classe, int32_t id) { return Pdv.Call(classe, "CalcularTarifa", {id}).Result.to_number<double>(); }
};

}  // namespace encomendatest
