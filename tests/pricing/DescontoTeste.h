// DescontoTeste: the small world the discount tests share: five stations D001-D005 (the
// stretch and the requesting agency) and D006, a company DE001 with a printed ticket form
// product (model MODD, series SD) whose forms 1-4 carry authorisations, a line D10 with a
// trip on 15/06/2030 at 08:30. Inserted with INSERT IGNORE under ids from 51700 and never
// changed; a test that writes uses rows of its own (coupon codes and ticket numbers made
// unique per process).
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/core/Exception.h"
#include "platform/db/Connection.h"

namespace descontotest {

// The message of the error the call raises; empty when it raises none.
inline std::string Erro(const std::function<void()>& f) {
    try {
        f();
    } catch (const platform::Exception& e) {
        return e.Message();
    }
    return {};
}

inline void GarantirMundo(platform::Connection& db) {
    static const std::vector<std::string> sql = {
        "INSERT IGNORE INTO VRK.Seccionamento (Id, Codigo, Nome) VALUES (51701, 'D001', 'Origem D'),"
        " (51702, 'D002', 'Destino D'), (51703, 'D003', 'Embarque D'), (51704, 'D004', 'Desembarque D'),"
        " (51705, 'D005', 'Agência D'), (51706, 'D006', 'Outra agência D')",
        "INSERT IGNORE INTO VRK.PessoaEmpresa (Id, Codigo, Nome, Pessoa_Id) VALUES (51701, 'DE001', 'Empresa D', 51701)",
        "INSERT IGNORE INTO VRK.Produto (Id, Codigo, Descricao, Pessoa_Id_Empresa) VALUES (51701, 'PD1', 'Bilhete D', 51701)",
        "INSERT IGNORE INTO VRK.ModeloImpresso (Id, Codigo) VALUES (51701, 'MODD')",
        "INSERT IGNORE INTO VRK.SerieImpresso (Id, Codigo) VALUES (51701, 'SD')",
        "INSERT IGNORE INTO VRK.ProdutoImpresso (Id, Produto_Id, ModeloImpresso_id, SerieImpresso_id)"
        " VALUES (51701, 51701, 51701, 51701)",
        "INSERT IGNORE INTO VRK.ProdutoIndividual (Id, Produto_Id, Numero) VALUES (51701, 51701, 1),"
        " (51702, 51701, 2), (51703, 51701, 3), (51704, 51701, 4)",
        "INSERT IGNORE INTO VRK.Linha (Id, Codigo) VALUES (51701, 'D10')",
        "INSERT IGNORE INTO VRK.Horario (Id, Linha_Id) VALUES (51701, 51701)",
        "INSERT IGNORE INTO VRK.Viagem (Id, Horario_Id, DataSaida, HoraSaida) VALUES (51701, 51701, '2030-06-15', '08:30:00')",
        // Form 1: no trip, 10.125; form 2: the trip; form 3: cancelled; form 4: unconfirmed.
        "INSERT IGNORE INTO VRK.DescontoAutorizado (Id, Confirmado, DataCancelamento, ValorDescontoAutorizado,"
        " ProdutoIndividual_Id, Viagem_Id, Seccionamento_Id_Origem, Seccionamento_Id_Destino,"
        " Seccionamento_Id_Embarque, Seccionamento_Id_Desembarque, Seccionamento_Id_Solicitante) VALUES"
        " (51701, 1, NULL, 10.125, 51701, NULL, 51701, 51702, 51703, 51704, 51705),"
        " (51702, 1, NULL, 20.00, 51702, 51701, 51701, 51702, 51703, 51704, 51705),"
        " (51703, 1, '2030-01-01 10:00:00', 30.00, 51703, NULL, 51701, 51702, 51703, 51704, 51705),"
        " (51704, 0, NULL, 15.00, 51704, NULL, 51701, 51702, 51703, 51704, 51705)",
    };
    for (const std::string& s : sql) db.ExecSQL(s);
}

// A ticket number no other test process uses (ten digits).
inline std::string NovoBilhete() {
    static std::atomic<int> n{0};
    const long long v = (static_cast<long long>(::getpid()) % 100000) * 10000 + n++;
    std::string s = std::to_string(v);
    return std::string(10 - s.size(), '0') + s;
}

}  // namespace descontotest
