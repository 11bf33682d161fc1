// PAFECFTeste: the world the fiscal point-of-sale tests share, inserted with INSERT IGNORE
// under ids from 71100 and never changed: states RS and SC (found by their abbreviation),
// places 71101 (RS) and 71102 (SC), agencies F711 (RS, the operator's), F712 (SC) and
// F713 (RS), company 00071 with its person 71101, printer FX710001 at point of sale 1 of
// F711, FX710003 at its point of sale 2 and FX710002 at point of sale 1 of F712. Tickets, sales and coupons are each test's
// own (ticket numbers from a counter of the process), removed when it ends.
#pragma once

#include <atomic>
#include <string>
#include <unistd.h>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "support/HostTestServer.h"

namespace pafecftest {

inline constexpr int32_t kF711 = 71101, kF712 = 71102, kF713 = 71103;
inline constexpr int32_t kECF1 = 71101, kECF2 = 71102;
inline const char* const kSerial1 = "FX710001";
inline const char* const kSerial2 = "FX710002";

inline void GarantirMundo(platform::Connection& db) {
    for (const char* s : {
             "INSERT IGNORE INTO VRK.Uf (Sigla, Nome, ICMSSaida, Pais_Id) VALUES ('RS', 'Rio Grande do Sul', 12, 1),"
             " ('SC', 'Santa Catarina', 17, 1)",
             "INSERT IGNORE INTO VRK.Localidade (Id, Nome, Uf_Id, CodigoIBGE) VALUES"
             " (71101, 'Lugar RS F', (SELECT Id FROM VRK.Uf WHERE Sigla = 'RS'), 4300001),"
             " (71102, 'Lugar SC F', (SELECT Id FROM VRK.Uf WHERE Sigla = 'SC'), 4200001)",
             "INSERT IGNORE INTO VRK.Seccionamento (Id, Codigo, Nome, Localidade_Id) VALUES"
             " (71101, 'F711', 'Fiscal RS', 71101), (71102, 'F712', 'Fiscal SC', 71102),"
             " (71103, 'F713', 'Outra RS', 71101)",
             "INSERT IGNORE INTO VRK.Pessoa (Id, Nome, NomeUsual, Tipo) VALUES (71101, 'Empresa Fiscal F', 'EFF', 'Juridica')",
             "INSERT IGNORE INTO VRK.PessoaEmpresa (Id, Codigo, Nome, Pessoa_Id) VALUES (71101, '00071', 'EFF', 71101)",
             "INSERT IGNORE INTO VRK.ECF (Id, Seccionamento_Id) VALUES (71101, 71101), (71102, 71102)",
             "INSERT IGNORE INTO VRK.ECFItem (Id, ECF_Id, Pessoa_Id, Serial, PDV, Sequencial, Serie, NumeroBilhete,"
             " ModeloECF, NumeroOrdemUsuarioECF, MFAdicional, NSerieCrip, GTCrip, ICMS) VALUES"
             " (71101, 71101, 71101, 'FX710001', 1, 1, '71', 0, 'MX-71', 1, 'A', 'crip1', 'gt1', 12),"
             " (71102, 71102, 71101, 'FX710002', 1, 1, '72', 0, 'MX-72', 2, 'B', 'crip2', 'gt2', 17),"
             " (71103, 71101, 71101, 'FX710003', 2, 2, '73', 0, 'MX-71', 3, 'A', 'crip3', 'gt3', 12)",
         })
        db.ExecSQL(s);
}

// A packet's column names, comma-separated in their order.
inline std::string NomesDasColunas(const platform::DataPacket& p) {
    std::string r;
    for (const std::string& n : velumar::test::Colunas(p)) r += (r.empty() ? "" : ",") + n;
    return r;
}

inline const std::string& PastaInstancia() {
    static const std::string pasta = velumar::test::CriarPastaInstancia("pafecf");
    return pasta;
}

// A ticket number no other test process uses: the process id and a counter.
inline std::string NovoBilhete() {
    static std::atomic<int> n{0};
    const int v = (int(getpid()) % 100000) * 100 + (++n % 100);
    std::string s = std::to_string(v);
    return std::string(10 - s.size(), '0') + s;
}

class PAFECFTest : public velumar::test::ServidorModuloTest {
protected:
    PAFECFTest() : ServidorModuloTest("TSMPAFECF") {
        Operador.Seccionamento_Id = kF711;
        Operador.Seccionamento_Codigo = "F711";
    }
    void SetUp() override {
        PastaInstancia();
        ServidorModuloTest::SetUp();
        GarantirMundo(*db);
    }

    struct Passagem {
        int32_t Id = 0;
        std::string Bilhete;
    };
    // A ticket of company 00071 on the printer's form, sold at F711 and boarded at
    // `embarque` to `desembarque`, removed with its history when the test ends.
    Passagem NovaPassagem(const std::string& embarque = "F711", const std::string& desembarque = "F712",
                          double tarifa = 50, const char* situacao = "N", const char* empresa = "'00071'") {
        Passagem p;
        p.Bilhete = NovoBilhete();
        db->ExecSQL(std::string("INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, SitBilh, CodEmb, "
                                "Desemb, CodAgExt, Agencia, Tarifa, TaxaEmb, Seguro, Pedagio, Balsa, NomePass) VALUES "
                                "('00071', ") +
                    empresa + ", '  ECFF7111', '   71', '" + p.Bilhete + "', '" + situacao + "', '" + embarque +
                    "', '" + desembarque + "', 'F711', 'F711', " + std::to_string(tarifa) +
                    ", 5, 1.5, 0, 2, 'Passageiro F')");
        p.Id = int32_t(db->LastInsertId());
        Limpeza.push_back("DELETE FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(p.Id));
        Limpeza.push_back("DELETE FROM DaROD.MSATA63 WHERE cCodigo = '00071' AND cBilhet = '" + p.Bilhete + "'");
        Limpeza.push_back("DELETE FROM VRK.PassagemCancelamento WHERE MSGPA50_Id = " + std::to_string(p.Id));
        return p;
    }
    // A sale of agency `agencia` registered on `data` with the ticket's coupon row.
    int32_t NovaVenda(int32_t agencia, const std::string& data, bool confirmada = true, int planos = 1) {
        db->ExecSQL("INSERT INTO VRK.Venda (Confirmada, Seccionamento_Id, DataRegistro) VALUES (" +
                    std::string(confirmada ? "1" : "0") + ", " + std::to_string(agencia) + ", '" + data + "')");
        const int32_t venda = int32_t(db->LastInsertId());
        Limpeza.push_back("DELETE FROM VRK.Venda WHERE Id = " + std::to_string(venda));
        Limpeza.push_back("DELETE FROM VRK.VendaPlanoAcerto WHERE Venda_Id = " + std::to_string(venda));
        Limpeza.push_back("DELETE FROM VRK.VendaItemECF WHERE Venda_Id = " + std::to_string(venda));
        Limpeza.push_back("DELETE FROM VRK.VendaCancelamento WHERE Venda_Id = " + std::to_string(venda));
        for (int i = 0; i < planos; ++i)
            db->ExecSQL("INSERT INTO VRK.VendaPlanoAcerto (Venda_Id, PlanoAcerto_Id) VALUES (" +
                        std::to_string(venda) + ", 71101)");
        return venda;
    }
    // The coupon row of the ticket in the sale; printed when `data` is given.
    int32_t NovoCupom(int32_t venda, int32_t passagem, int32_t ecf = kECF1, const std::string& coo = "NULL",
                      const std::string& data = "NULL", const std::string& nf = "NULL",
                      const std::string& serial = "'FX710001'") {
        db->ExecSQL("INSERT INTO VRK.VendaItemECF (Venda_Id, MSGPA50_Id, ECFItem_Id, NumeroECF, COO, CCF, "
                    "DataImpressao, NF, Aliquota) VALUES (" +
                    std::to_string(venda) + ", " + std::to_string(passagem) + ", " + std::to_string(ecf) + ", " +
                    serial + ", " + coo + ", " + coo + ", " + data + ", " + nf + ", 12)");
        return int32_t(db->LastInsertId());
    }
    std::string Valor(const std::string& sql) {
        platform::Query q(db.get());
        q.SetSQL(sql);
        q.Open();
        if (q.IsEmpty()) return "<nenhuma>";
        return q.Fields(0).IsNull() ? "<null>" : std::string(q.RawValue(0));
    }
    std::string Linha(const std::string& sql) {
        platform::Query q(db.get());
        q.SetSQL(sql);
        q.Open();
        if (q.IsEmpty()) return "<nenhuma>";
        std::string r;
        for (int i = 0; i < q.FieldCount(); ++i)
            r += (i ? "|" : "") + (q.Fields(i).IsNull() ? std::string("<null>") : std::string(q.RawValue(i)));
        return r;
    }
    std::string Historico(const Passagem& p) {
        return Valor("SELECT GROUP_CONCAT(mOp ORDER BY cOrdem SEPARATOR '#') FROM DaROD.MSATA63 WHERE cCodigo = "
                     "'00071' AND cBilhet = '" + p.Bilhete + "'");
    }
};

}  // namespace pafecftest
