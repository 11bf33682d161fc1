// uSMEncomendaOO: `TSMEncomendaOO` (registration DSEncomendaOO), the parcel module on the
// entity model: TCLEncomenda with its legs and return loaded and saved through
// TGenericDao. On a TCP session an entity's UsuarioHistorico (the user its change
// history records) must be the principal's user; a call that names another is refused
// before anything is written. No form, no creation or destruction handler.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "parcels/tbEncomenda.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"

class TSMEncomendaOO : public platform::rpc::ServerModule {
public:
    static void Publish(platform::rpc::MethodTable<TSMEncomendaOO>& t);

    // Saves the parcel row (insert when Id is 0, setting it); legs and return are not saved.
    void Execute(TCLEncomenda& pEncomenda);
    // The parcel with its legs newest first and its return (id 0 when none); the stored tariff.
    TCLEncomenda CarregarEncomenda(int32_t pId);
    // Legs of a packet in one transaction; true for an empty packet.
    bool InserirExpedicaoDataSet(const platform::Variant& pDataSet);
    // True only when exactly one leg was deleted.
    bool ExcluirExpedicao(int32_t pExpedicao_Id);
    platform::Variant CarregarEmbalagens();

    double CalcularTarifa(int32_t pEncomenda_Id);
    // The authorised discount on the entity (route from its Expedicao list in list
    // order), checked and saved in one transaction under the discount's lock.
    void VerificarCortesia(const std::string& pCodigo, const std::shared_ptr<TCLEncomenda>& pEncomenda);

    bool VerificarDevolucao(int32_t pEncomenda_Id);
    // One transaction of its own at READ COMMITTED; commits no other work.
    bool DevolucaoEncomenda(const std::shared_ptr<TCLEncomendaDevolucao>& pDevolucao);
    // True when the statement ran (also when no row matched); false on any error.
    bool AlterarDataCaixa(int32_t pEncomenda_Id, platform::TDateTime pDataCaixa);

private:
    void Salvar(TCLEncomenda& e);
};

// Checks the declarations of the parcel entities (called once at start).
void RegistrarEntidadesEncomenda();
