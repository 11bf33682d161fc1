// Entity declarations: walking order, registration checks, the user and key read back
// from any entity, and the same declaration used as a transfer object.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/EntidadesTeste.h"
#include "orm/uKaORM.DaoGenerico.h"
#include "orm/uKaORM.RegistrarClasse.h"
#include "platform/core/Exception.h"

namespace {

using namespace ormteste;
using orm::TGenericDao;
using orm::TRegistrarEntidade;

// Checks what an entity declaration yields without touching a database: its property list, its
// table name and SELECT text, and its JSON form. The first three classes each break one
// registration rule, this one by having a string key, and Register has to throw for them.
// TCLSemTabela declares neither table nor key and is used for the text functions alone. The
// well-formed entities come from the support header.
class TCLChaveTexto : public orm::TKaEntidadeGenerica {
public:
    std::string Id;
    ORM_ENTIDADE(TCLChaveTexto)
};
ORM_DECLARACAO(TCLChaveTexto, orm::TableName("X"), orm::KeyField("Id"))
    .ORM_PROPRIEDADE(Id, orm::Campo({orm::ffKey}, orm::ftString))
    .ORM_FIM

class TCLDuasChaves : public orm::TKaEntidadeGenerica {
public:
    int32_t Id = 0, Outro = 0;
    ORM_ENTIDADE(TCLDuasChaves)
};
// Both properties carry ffKey although KeyField names only Id; an entity may have one key.
ORM_DECLARACAO(TCLDuasChaves, orm::TableName("X"), orm::KeyField("Id"))
    .ORM_PROPRIEDADE(Id, orm::Campo({orm::ffKey}, orm::ftInteger))
    .ORM_PROPRIEDADE(Outro, orm::Campo({orm::ffKey}, orm::ftInteger))
    .ORM_FIM

class TCLTipoTrocado : public orm::TKaEntidadeGenerica {
public:
    int32_t Id = 0;
    int32_t Valor = 0;
    ORM_ENTIDADE(TCLTipoTrocado)
};
// Valor is an int32_t member declared as ftCurrency. The key is valid, so the mismatch between
// member and field type is what registration has to catch.
ORM_DECLARACAO(TCLTipoTrocado, orm::TableName("X"), orm::KeyField("Id"))
    .ORM_PROPRIEDADE(Id, orm::Campo({orm::ffKey}, orm::ftInteger))
    .ORM_PROPRIEDADE(Valor, orm::Campo({}, orm::ftCurrency))
    .ORM_FIM

class TCLSemTabela : public orm::TKaEntidadeGenerica {
public:
    int32_t Id = 0;
    ORM_ENTIDADE(TCLSemTabela)
};
ORM_DECLARACAO(TCLSemTabela, std::nullopt, std::nullopt)
    .ORM_PROPRIEDADE(Id, orm::Campo({orm::ffKey}, orm::ftInteger))
    .ORM_FIM

TEST(Descritor, OwnPropertiesComeBeforeInheritedOnes) {
    std::vector<std::string> nomes;
    for (const auto& p : TCLRemessaEstoqueCobViagem().Descritor().Propriedades()) nomes.push_back(p.Nome);
    EXPECT_EQ(nomes, (std::vector<std::string>{"Id", "RemessaEstoqueCob_Id", "Viagem_Id", "Linha_Codigo",
                                               "Viagem_DataSaida", "Viagem_HoraSaida", "Horario_Sentido",
                                               "Viagem_Descricao", "UsuarioHistorico",
                                               "Funcionario_CodigoSAT"}));
    // The lookup ignores case, while Name() keeps the spelling of the declaration.
    const auto* p = TCLRemessaEstoqueCobViagem().Descritor().Propriedade("viagem_id");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Campo->Name(), "Viagem_Id");
    EXPECT_EQ(p->Campo->Flags(), (orm::TFlags{orm::ffHistory}));
    // Pins the numeric values: two flags combine by bits, and ffKey with ffReadOnly gives 0x09.
    // Reordering the flags would fail here.
    EXPECT_EQ(p->Campo->Flags().Bits(), 0x80);
    EXPECT_EQ((orm::TFlags{orm::ffKey, orm::ffReadOnly}).Bits(), 0x09);
    EXPECT_EQ(p->Campo->DisplayLabel(), "Viagem");
}

TEST(Descritor, RegistrationChecksTheDeclaration) {
    EXPECT_NO_THROW(TRegistrarEntidade::Register<TCLRemessaEstoqueCobViagem>());
    // Registering the same class a second time must be accepted.
    EXPECT_NO_THROW(TRegistrarEntidade::Register<TCLRemessaEstoqueCobViagem>());
    EXPECT_NO_THROW(TRegistrarEntidade::Register<TCLTipos>());
    EXPECT_THROW(TRegistrarEntidade::Register<TCLChaveTexto>(), platform::Exception);
    EXPECT_THROW(TRegistrarEntidade::Register<TCLDuasChaves>(), platform::Exception);
    EXPECT_THROW(TRegistrarEntidade::Register<TCLTipoTrocado>(), platform::Exception);
}

TEST(Descritor, TableUserAndKeyOfAnyEntity) {
    TCLTipos t;
    t.UsuarioHistorico = 12;
    EXPECT_EQ(TGenericDao::UsuarioHistorico(t), 12);
    EXPECT_EQ(TGenericDao::NomeTabela(t), "OrmTeste_Tipos");
    TCLSemTabela s;
    EXPECT_EQ(TGenericDao::NomeTabela(s), "");
    // Without a table the text is still built and nothing is thrown: the prefix before the dot and
    // the name after FROM are just empty.
    EXPECT_EQ(TGenericDao::GerarSelect(s, ""), "SELECT  .Id AS Id FROM   ");
    TCLRelacionado r;
    r.Id = 77;
    // The key is returned as text, and a null object gives an empty string.
    EXPECT_EQ(TGenericDao::ValorObjeto(&r), "77");
    EXPECT_EQ(TGenericDao::ValorObjeto(nullptr), "");
}

TEST(Descritor, TheDeclarationAlsoServesAsTransferObject) {
    TCLRemessaEstoqueCobViagem v;
    v.Id = 3;
    v.Viagem_Id = 12;
    v.Linha_Codigo = "0101";
    v.UsuarioHistorico = 5;
    const auto j = platform::rpc::TransferToJson(v);
    const auto& o = j.as_object();
    // The type name sent has a prefix before the class name, so it differs from the plain C++
    // name.
    EXPECT_EQ(std::string(o.at("type").as_string()), "tbRemessaEstoqueCob.Viagem.TCLRemessaEstoqueCobViagem");
    TCLRemessaEstoqueCobViagem lida;
    platform::rpc::TransferFromJson(j, lida);
    EXPECT_EQ(lida.Id, 3);
    EXPECT_EQ(lida.Viagem_Id, 12);
    EXPECT_EQ(lida.Linha_Codigo, "0101");
    // UsuarioHistorico is an inherited property and must make the round trip like the entity's
    // own.
    EXPECT_EQ(lida.UsuarioHistorico, 5);
}

}  // namespace
