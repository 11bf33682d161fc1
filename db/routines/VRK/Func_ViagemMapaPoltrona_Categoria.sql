-- Vehicle categories of a seat layout, as comma lists in the order of their blocks.
-- Stand in for the company functions.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_ViagemMapaPoltrona_Categoria(pMapaPoltrona_Id INT)
RETURNS VARCHAR(255)
READS SQL DATA
BEGIN
  RETURN IFNULL((SELECT GROUP_CONCAT(tv.CategoriaSAT ORDER BY m.PoltronaInicial, m.Id SEPARATOR ',')
                 FROM VRK.MapaPoltronaTipoVeiculo m JOIN VRK.TipoVeiculo tv ON tv.Id = m.TipoVeiculo_Id
                 WHERE m.MapaPoltrona_Id = pMapaPoltrona_Id), '');
END //
DELIMITER ;
