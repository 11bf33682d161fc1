// The product lists (register P2) of the printer menu (TSMPAFECF) and of the BP-e
// registers (TSMPAFBPe) over TCP against the private database: which sections and fare
// parts become products and in what order, the file each list keeps per kind, company and
// state, and the company and state texts that may not name a file.
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "PAFECFTeste.h"

namespace pafecftest::produtos {
namespace {

namespace json = boost::json;
namespace fs = std::filesystem;
using velumar::test::PacoteDe;

// A product row as text: line, origin, destination, code, description, value, and the
// fixed columns (unit, IAT, IPPT, tax situation, rate, CNPJ) when `fixas`.
std::string Produto(const platform::DataPacket& p, size_t i, bool fixas = false) {
    char valor[32];
    std::snprintf(valor, sizeof valor, "%.2f", p.Value(i, "Valor").AsFloat());
    std::string r = p.Value(i, "Linha").AsString() + "|" + p.Value(i, "Codigo_Origem").AsString() + "|" +
                    p.Value(i, "Codigo_Destino").AsString() + "|" + p.Value(i, "Codigo_Produto").AsString() + "|" +
                    p.Value(i, "Descricao_Produto").AsString() + "|" + valor;
    if (fixas) {
        char aliquota[32];
        std::snprintf(aliquota, sizeof aliquota, "%g", p.Value(i, "Aliquota").AsFloat());
        r += "|" + p.Value(i, "Unidade").AsString() + "|" + p.Value(i, "IAT").AsString() + "|" +
             p.Value(i, "IPPT").AsString() + "|" + p.Value(i, "Cod_SitTrib").AsString() + "|" + aliquota + "|[" +
             p.Value(i, "CNPJ").AsString() + "]";
        if (p.FieldIndex("CEST") >= 0)
            r += "|[" + p.Value(i, "CEST").AsString() + "]|[" + p.Value(i, "NCM").AsString() + "]";
    }
    return r;
}

std::vector<std::string> Produtos(const platform::DataPacket& p, bool fixas = false) {
    std::vector<std::string> r;
    for (size_t i = 0; i < p.RowCount(); ++i) r.push_back(Produto(p, i, fixas));
    return r;
}

// World rows of these tests, under ids from 71300, inserted once and never changed:
// agencies F731 and F733 ("Agência") and F732 ("Agência Terceirizada") in RS, F734 a
// garage; company 00071's lines 16228 (F731-F732, then F731-F734) and 16213 (suspended,
// F731-F732), both run by category 77; the BP-e list takes 16228's first section only.
void GarantirMundoP2(platform::Connection& db, int32_t tipo06) {
    const std::string t06 = std::to_string(tipo06);
    for (const std::string& s : {
             std::string("INSERT IGNORE INTO VRK.Seccionamento (Id, Codigo, Nome, Localidade_Id, Tipo) VALUES"
                         " (71301, 'F731', 'Serra Gaúcha', 71101, 'Agência'),"
                         " (71302, 'F732', 'Litoral', 71101, 'Agência Terceirizada'),"
                         " (71303, 'F733', 'Garagem da Campanha Gaúcha do Extremo Sul', 71101, 'Agência'),"
                         " (71304, 'F734', 'Garagem F', 71101, 'Garagem')"),
             std::string("INSERT IGNORE INTO VRK.TipoVeiculo (Id, CategoriaSAT, Descricao_Empresa, CategoriaPAF) VALUES "
                         "(71101, '77', 'Categoria F', '05')"),
             std::string("INSERT IGNORE INTO VRK.Linha (Id, Codigo, Pessoa_Id, Situacao, Tipo) VALUES"
                         " (71301, '16228', 71101, 'Normal', 'Rodoviário'),"
                         " (71302, '16213', 71101, 'Suspensa', 'Rodoviário')"),
             std::string("INSERT IGNORE INTO VRK.Horario (Id, Linha_Id, Sentido, HoraSaida, TipoVeiculo_Id) VALUES"
                         " (71301, 71301, 'Ida', '06:00:00', 71101), (71302, 71301, 'Volta', '18:00:00', 71101),"
                         " (71303, 71302, 'Ida', '06:00:00', 71101)"),
             std::string("INSERT IGNORE INTO VRK.ItinerarioLinha (Id, Linha_Id, SeccionamentoInicial_Id, "
                         "SeccionamentoFinal_Id, Position) VALUES"
                         " (71301, 71301, 71301, 71302, 1), (71302, 71301, 71301, 71304, 2),"
                         " (71303, 71302, 71301, 71302, 1)"),
             std::string("INSERT IGNORE INTO VRK.TarifaTrecho (Id, Linha_Id, Embarque_Id, Desembarque_Id, TipoVeiculo_Id, "
             "DataInicial, Tarifa, Pedagio, TaxaEmbarque, Seguro) VALUES"
             " (71301, 71301, 71301, 71302, 71101, '2020-01-01', 50, 2, 3, 1),"
             " (71302, 71301, 71301, 71304, 71101, '2020-01-01', 20, 0, 0, 0),"
             " (71303, 71302, 71301, 71302, 71101, '2020-01-01', 45, 0, 0, 0)"),
         })
        db.ExecSQL(s);
    // The category-06 fares go to whichever type is the lowest of that category now: other
    // test programs add such types, so the rows are not fixed ids kept from an earlier run.
    struct Trecho {
        const char* linha;
        const char* embarque;
        const char* desembarque;
        const char* tarifa;
    };
    for (const Trecho& t : {Trecho{"71301", "71301", "71302", "40"}, Trecho{"71301", "71301", "71304", "20"},
                            Trecho{"71302", "71301", "71302", "45"}})
        db.ExecSQL(std::string("INSERT INTO VRK.TarifaTrecho (Linha_Id, Embarque_Id, Desembarque_Id, Tarifa, "
                               "TipoVeiculo_Id, DataInicial, Pedagio, TaxaEmbarque, Seguro) SELECT ") +
                   t.linha + ", " + t.embarque + ", " + t.desembarque + ", " + t.tarifa + ", " + t06 +
                   ", '2020-01-01', 0, 0, 0 FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM VRK.TarifaTrecho o WHERE "
                   "o.Linha_Id = " + t.linha + " AND o.Embarque_Id = " + t.embarque + " AND o.Desembarque_Id = " +
                   t.desembarque + " AND o.TipoVeiculo_Id = " + t06 + ")");
}

class ListaProdutosTest : public PAFECFTest {
protected:
    void SetUp() override {
        PAFECFTest::SetUp();
        // The demo data holds this category; a database without it gets one of the tests.
        db->ExecSQL("INSERT IGNORE INTO VRK.TipoVeiculo (Id, CategoriaSAT, Descricao_Empresa) SELECT 71301, '06', "
                    "'Semileito F' FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM VRK.TipoVeiculo WHERE CategoriaSAT = '06')");
        // The fare look-up takes the lowest id of the printer list's category.
        Tipo06 = std::stoi(Valor("SELECT MIN(Id) FROM VRK.TipoVeiculo WHERE CategoriaSAT = '06'"));
        GarantirMundoP2(*db, Tipo06);
    }

    // A company of this process only, with one line (code "L" + company) whose sections
    // are given as (first agency id, last agency id, position); returns the line's id.
    int32_t NovaEmpresaComLinha(const std::string& empresa,
                                const std::vector<std::tuple<int32_t, int32_t, int>>& secoes) {
        db->ExecSQL("INSERT INTO VRK.Pessoa (Nome, NomeUsual, Tipo) VALUES ('Empresa P2', 'EP2', 'Juridica')");
        const std::string pessoa = std::to_string(db->LastInsertId());
        Limpeza.push_back("DELETE FROM VRK.Pessoa WHERE Id = " + pessoa);
        db->ExecSQL("INSERT INTO VRK.PessoaEmpresa (Codigo, Nome, Pessoa_Id) VALUES ('" + empresa + "', 'EP2', " +
                    pessoa + ")");
        Limpeza.push_back("DELETE FROM VRK.PessoaEmpresa WHERE Codigo = '" + empresa + "'");
        db->ExecSQL("INSERT INTO VRK.Linha (Codigo, Pessoa_Id) VALUES ('L" + empresa + "', " + pessoa + ")");
        const std::string linha = std::to_string(db->LastInsertId());
        Limpeza.push_back("DELETE FROM VRK.Linha WHERE Id = " + linha);
        Limpeza.push_back("DELETE FROM VRK.ItinerarioLinha WHERE Linha_Id = " + linha);
        Limpeza.push_back("DELETE FROM VRK.TarifaTrecho WHERE Linha_Id = " + linha);
        for (const auto& [inicial, final, posicao] : secoes)
            db->ExecSQL("INSERT INTO VRK.ItinerarioLinha (Linha_Id, SeccionamentoInicial_Id, SeccionamentoFinal_Id, "
                        "Position) VALUES (" + linha + ", " + std::to_string(inicial) + ", " +
                        std::to_string(final) + ", " + std::to_string(posicao) + ")");
        return int32_t(std::stoi(linha));
    }
    // The fare of a section of the line for the printer list's category.
    void Tarifa(int32_t linha, int32_t embarque, int32_t desembarque, const std::string& tarifa,
                const std::string& seguro = "0", const std::string& taxa = "0", const std::string& adicional = "0",
                const std::string& pedagio = "0") {
        db->ExecSQL("INSERT INTO VRK.TarifaTrecho (Linha_Id, Embarque_Id, Desembarque_Id, TipoVeiculo_Id, DataInicial, "
                    "Tarifa, Seguro, TaxaEmbarque, Adicional, Pedagio) VALUES (" +
                    std::to_string(linha) + ", " + std::to_string(embarque) + ", " + std::to_string(desembarque) +
                    ", " + std::to_string(Tipo06) + ", '2020-01-01', " + tarifa + ", " + seguro + ", " + taxa +
                    ", " + adicional + ", " + pedagio + ")");
    }
    std::shared_ptr<const platform::DataPacket> ListaECF(const std::string& empresa, const std::string& uf) {
        return PacoteDe(Chamar("RegistrosP2_ListaDeProdutos", {empresa, uf}));
    }
    std::shared_ptr<const platform::DataPacket> ListaBPe(const std::string& empresa, const std::string& uf) {
        return PacoteDe(Pdv.Call("TSMPAFBPe", "PAFBPe_P2", {empresa, uf}).Result);
    }
    // Company codes of this process and test (letters and digits, at most 10): the
    // instance folder keeps the files of earlier tests of the process.
    static std::string Empresa(char letra) {
        static int n = 0;
        return letra + std::to_string(getpid() % 100000) + std::to_string(++n % 100);
    }
    // The product-list files in the instance folder.
    static std::set<std::string> ArquivosDeLista() {
        std::set<std::string> r;
        for (const auto& a : fs::recursive_directory_iterator(PastaInstancia()))
            if (a.path().filename().string().rfind("registroP2_", 0) == 0) r.insert(a.path().string());
        return r;
    }

    int32_t Tipo06 = 0;
};

// Sections in line order (by position, not by insertion), each non-zero fare part a
// product with its code, the description cut to 50 characters (an accented letter is one),
// the state's rate, and a section without a fare left out.
TEST_F(ListaProdutosTest, PrinterListHasOneProductPerFarePartInSectionOrder) {
    const std::string e = Empresa('Q');
    const int32_t linha = NovaEmpresaComLinha(e, {{71301, 71303, 2}, {71301, 71302, 1}, {71303, 71302, 3}});
    Tarifa(linha, 71301, 71302, "50.00", "0", "3.00");
    Tarifa(linha, 71301, 71303, "30.00", "1.20", "0", "4.00", "2.50");  // toll is no product of this list

    const auto lista = ListaECF(e, "RS");
    const std::string l = "L" + e, corte = "Serra Gaúcha - Garagem da Campanha Gaúcha do Extre";
    EXPECT_EQ(Produtos(*lista, true),
              (std::vector<std::string>{
                  l + "|F731|F732|123|Serra Gaúcha - Litoral Tarifa|50.00|UN|T|P|T|12|[]",
                  l + "|F731|F732|124|Serra Gaúcha - Litoral Taxa emb.|3.00|UN|T|P|T|12|[]",
                  l + "|F731|F733|123|" + corte + "|30.00|UN|T|P|T|12|[]",
                  l + "|F731|F733|125|" + corte + "|1.20|UN|T|P|T|12|[]",
                  l + "|F731|F733|126|" + corte + "|4.00|UN|T|P|T|12|[]",
              }));
    EXPECT_EQ(NomesDasColunas(*lista), "Linha,Codigo_Origem,Codigo_Destino,Codigo_Produto,Descricao_Produto,Unidade,"
                                       "Valor,IAT,IPPT,Cod_SitTrib,Aliquota,CNPJ");
    EXPECT_EQ(lista->Field(lista->FieldIndexOf("Codigo_Produto")).Size, 14);
    EXPECT_EQ(lista->Field(lista->FieldIndexOf("Valor")).Type, platform::FieldType::Currency);
}

// The printer list answers from its file for the company and state it was built for
// (a later fare change is not seen); another state or company gets a list of its own.
TEST_F(ListaProdutosTest, PrinterListIsKeptPerCompanyAndState) {
    const std::string e = Empresa('Q'), outra = Empresa('R');
    const int32_t linha = NovaEmpresaComLinha(e, {{71301, 71302, 1}});
    Tarifa(linha, 71301, 71302, "50.00");
    const int32_t linhaOutra = NovaEmpresaComLinha(outra, {{71301, 71303, 1}});
    Tarifa(linhaOutra, 71301, 71303, "33.00");

    const auto primeira = ListaECF(e, "RS");
    ASSERT_TRUE(fs::exists(PastaInstancia() + "registroP2_ECF_" + e + "_RS.cds"));
    db->ExecSQL("UPDATE VRK.TarifaTrecho SET Tarifa = 99 WHERE Linha_Id = " + std::to_string(linha));

    const std::string l = "L" + e;
    struct Caso {
        std::string empresa, uf;
        std::vector<std::string> produtos;
        double aliquota;
    };
    for (const Caso& c : std::vector<Caso>{
             {e, "RS", {l + "|F731|F732|123|Serra Gaúcha - Litoral Tarifa|50.00"}, 12},  // from the file
             {e, "rs", {l + "|F731|F732|123|Serra Gaúcha - Litoral Tarifa|50.00"}, 12},  // same state
             {e, "SC", {l + "|F731|F732|123|Serra Gaúcha - Litoral Tarifa|99.00"}, 17},  // built now
             {outra, "RS", {"L" + outra + "|F731|F733|123|Serra Gaúcha - Garagem da Campanha Gaúcha do Extre|33.00"},
              12},
         }) {
        SCOPED_TRACE(c.empresa + "/" + c.uf);
        const auto lista = ListaECF(c.empresa, c.uf);
        EXPECT_EQ(Produtos(*lista), c.produtos);
        ASSERT_GT(lista->RowCount(), 0u);
        EXPECT_DOUBLE_EQ(lista->Value(0, "Aliquota").AsFloat(), c.aliquota);
    }
    // One file per list and nothing left beside them (no temporary file).
    const std::string p = PastaInstancia() + "registroP2_ECF_";
    std::set<std::string> destes;
    for (const std::string& a : ArquivosDeLista())
        if (a.find(e) != std::string::npos || a.find(outra) != std::string::npos || a.find(".tmp") != std::string::npos)
            destes.insert(a);
    EXPECT_EQ(destes, (std::set<std::string>{p + e + "_RS.cds", p + e + "_SC.cds", p + outra + "_RS.cds"}));
}

// The BP-e list takes only the listed road lines in service between agencies, with the
// category of the line's schedules, products 01 to 04 and blank CEST/NCM; it is built on
// every call and never replaces the printer list of the same company and state.
TEST_F(ListaProdutosTest, BpeListTakesListedLinesAndLeavesThePrinterList) {
    const auto ecf = ListaECF("00071", "RS");
    const std::vector<std::string> antes = Produtos(*ecf, true);
    // 16213 is suspended and F734 a garage: the printer list still has both.
    EXPECT_EQ(Produtos(*ecf), (std::vector<std::string>{"16213|F731|F732|123|Serra Gaúcha - Litoral Tarifa|45.00",
                                                        "16228|F731|F732|123|Serra Gaúcha - Litoral Tarifa|40.00",
                                                        "16228|F731|F734|123|Serra Gaúcha - Garagem F Tarifa|20.00"}));

    const auto bpe = ListaBPe("00071", "RS");
    EXPECT_EQ(Produtos(*bpe, true),
              (std::vector<std::string>{
                  "16228|F731|F732|01|Serra Gaúcha - Litoral Tarifa|50.00|UN|T|P|T|12|[]|[       ]|[        ]",
                  "16228|F731|F732|02|Serra Gaúcha - Litoral Pedágio|2.00|UN|T|P|T|12|[]|[       ]|[        ]",
                  "16228|F731|F732|03|Serra Gaúcha - Litoral Taxa embarque|3.00|UN|T|P|T|12|[]|[       ]|[        ]",
                  "16228|F731|F732|04|Serra Gaúcha - Litoral Seguro|1.00|UN|T|P|T|12|[]|[       ]|[        ]",
              }));
    EXPECT_TRUE(fs::exists(PastaInstancia() + "registroP2_BPe_00071_RS.cds"));
    EXPECT_EQ(Produtos(*ListaECF("00071", "RS"), true), antes);
}

// A company or state that is not a code of letters and digits never reaches a path: the
// call is refused and no file appears anywhere.
TEST_F(ListaProdutosTest, CompanyOrStateThatCannotNameAFileIsRefused) {
    const std::set<std::string> antes = ArquivosDeLista();
    struct Caso {
        const char* empresa;
        const char* uf;
        const char* erro;
    };
    for (const Caso& c : std::vector<Caso>{
             {"../../tmp/x", "RS", "Código de empresa inválido"},
             {"00071/..", "RS", "Código de empresa inválido"},
             {"0007 1", "RS", "Código de empresa inválido"},
             {"12345678901", "RS", "Código de empresa inválido"},
             {"00071", "", "UF inválida"},
             {"00071", "R/S", "UF inválida"},
             {"00071", "..", "UF inválida"},
         }) {
        SCOPED_TRACE(std::string(c.empresa) + "/" + c.uf);
        EXPECT_NE(Erro("RegistrosP2_ListaDeProdutos", {c.empresa, c.uf}).find(c.erro), std::string::npos);
        std::string erro;
        try {
            Pdv.Call("TSMPAFBPe", "PAFBPe_P2", {c.empresa, c.uf});
        } catch (const velumar::test::RpcError& e) {
            erro = e.Message;
        }
        EXPECT_NE(erro.find(c.erro), std::string::npos) << erro;
    }
    EXPECT_EQ(ArquivosDeLista(), antes);
}

// The demo line 16037 of company 07101: the section with fare 50.00 and boarding fee 3.00
// gives the fare and fee products of both lists; the one without a fare none. Over REST too.
TEST_F(ListaProdutosTest, DemoLineGivesItsProducts) {
    // The printer list prices by the lowest vehicle type of category 06, and other test
    // programs add such types below the demo's 73201: the demo sections get their fares too.
    db->ExecSQL("INSERT INTO VRK.TarifaTrecho (Linha_Id, Embarque_Id, Desembarque_Id, TipoVeiculo_Id, DataInicial, "
                "TarifaCalc, Tarifa, TaxaEmbarque, Seguro, Pedagio) "
                "SELECT t.Linha_Id, t.Embarque_Id, t.Desembarque_Id, v.Id, t.DataInicial, t.TarifaCalc, t.Tarifa, "
                "t.TaxaEmbarque, t.Seguro, t.Pedagio FROM VRK.TarifaTrecho t "
                "JOIN VRK.TipoVeiculo v ON v.CategoriaSAT = '06' AND v.Id <> t.TipoVeiculo_Id "
                "WHERE t.Id IN (73203, 73204) AND NOT EXISTS (SELECT 1 FROM VRK.TarifaTrecho o "
                "WHERE o.Linha_Id = t.Linha_Id AND o.Embarque_Id = t.Embarque_Id "
                "AND o.Desembarque_Id = t.Desembarque_Id AND o.TipoVeiculo_Id = v.Id)");
    const std::vector<std::string> ecf = Produtos(*ListaECF("07101", "RS"));
    const std::vector<std::string> esperadoEcf = {
        "16037|7301|7302|123|Serra Demo - Litoral Demo Tarifa|50.00",
        "16037|7301|7302|124|Serra Demo - Litoral Demo Taxa emb.|3.00",
        "16037|7301|7303|123|Serra Demo - Campanha Demo Tarifa|30.00",
        "16037|7301|7303|125|Serra Demo - Campanha Demo Seguro|1.20",
    };
    EXPECT_EQ(ecf, esperadoEcf);
    EXPECT_EQ(Produtos(*ListaBPe("07101", "RS")),
              (std::vector<std::string>{"16037|7301|7302|01|Serra Demo - Litoral Demo Tarifa|50.00",
                                        "16037|7301|7302|03|Serra Demo - Litoral Demo Taxa embarque|3.00",
                                        "16037|7301|7303|01|Serra Demo - Campanha Demo Tarifa|30.00",
                                        "16037|7301|7303|02|Serra Demo - Campanha Demo Pedágio|2.40",
                                        "16037|7301|7303|04|Serra Demo - Campanha Demo Seguro|1.20"}));
    const auto rest = Rest("RegistrosP2_ListaDeProdutos/07101/RS");
    ASSERT_EQ(rest.Status, 200) << rest.Corpo;
    EXPECT_NE(rest.Corpo.find("Serra Demo - Litoral Demo Taxa emb."), std::string::npos);
}

}  // namespace
}  // namespace pafecftest::produtos
