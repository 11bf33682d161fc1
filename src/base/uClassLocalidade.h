// uClassLocalidade: the place values the principal module's place setters receive:
// country, region, and a locality with its street, district and postal-code data. On
// the wire the country's and region's fields carry their "F" names ("FId", "FSigla",
// "FNome"); the locality's fields are public and travel under their own names.
#pragma once

#include <cstdint>
#include <string>

class TClassPais {
public:
    int32_t Id = 0;
    std::string Sigla;
    std::string Nome;
};

class TClassRegiao {
public:
    int32_t Id = 0;
    std::string Nome;
};

class TClassLocalidade {
public:
    int32_t Id = 0;
    std::string Nome;
    int32_t UnidadeOperacionalCEP_Id = 0;
    int32_t LocalidadeLogradouro_Id = 0;
    int32_t Logradouro_Id = 0;
    std::string Logradouro_Nome;
    std::string Logradouro_Complemento;
    int32_t LocalidadeBairro_Id = 0;
    int32_t BairroInicial_Id = 0;
    std::string BairroInicial_Nome;
    int32_t BairroFinal_Id = 0;
    std::string BairroFinal_Nome;
    std::string CaixaPostal;
    std::string CEP;
    int32_t CEP_Id = 0;
    std::string UF_Sigla;
    std::string Pais_Nome;
    int32_t LocalidadeCEP_Id = 0;
    int32_t GrandeUsuarioCEP_Id = 0;
    int32_t CaixaPostalComunitariaCEP_Id = 0;
};
